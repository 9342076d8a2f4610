#pragma once
// The environment cache every process of the agent shares: environments
// stored, replaced, removed and copied by id, with the updater of each
// environment type asked before every change, and lists of all cached
// environments handed out as read-only views onto the shared file.

#include <QRLCore/QRLCacheLogic.h>
#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <iterator>
#include <set>
#include <string>

namespace QRL {

// The library's one instance of the cache logic, made in QRLCacheLogic.cpp;
// every unit that uses it sees this and does not instantiate it again.
extern template class QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager>;

// Results: 0; -1 for an invalid environment id; the updater's own non-zero
// result when it refuses a change (the cache is then untouched); otherwise
// the cache codes of QRLCacheLogic. -9 means the lock was not taken within
// its bound, or the file was retired by another process (the next envCache
// then opens the current file): either way nothing changed, and no updater
// was asked when the cache could not even be looked at first.
//
// Waits: every call waits at most one lock bound for a holder that
// stopped (30 s by default), opening the cache included.
//
// Thread safety: the operations may be called from several threads at
// once; the file lock serialises the changes. The hook and the updaters
// run outside that lock, so they may use the cache themselves.
class QRLFC_EXPORT QRLEnvCache
    : public QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> {
 public:
  typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> Base;

  // Called before every change; the default asks the updater the
  // environment factory holds for the environment's type.
  class QRLFC_EXPORT PreProcess {
   public:
    PreProcess() {}
    PreProcess(const PreProcess&) {}
    PreProcess& operator=(const PreProcess&) { return *this; }
    virtual int insert(const QRLEnv& env);
    virtual int update(const QRLEnv& env);
    virtual int remove(const QRLEnv& env);
    virtual ~PreProcess();
  };

  // One snapshot of the cache seen as environments. The environments it
  // gives (getEnv, the iterators) are read-only views onto the mapping;
  // each view holds the list, so the list's snapshot stays acquired while
  // any view lives: a view counts as a holder of its list, and against the
  // limit of open lists (16 per cache object), until the last copy of it
  // is gone. A list therefore lives behind an intrusive_ptr, as
  // getEnvList makes it (a list on the stack would be deleted by its last
  // view). A record that fails its checks gives an empty pointer. An
  // iterator does not hold the list: iterators of a temporary list (such
  // as envCache()->getEnvList()->begin()) dangle at once.
  class QRLFC_EXPORT EnvValuesList : public Base::ValuesList {
   public:
    class QRLFC_EXPORT const_iterator {
     public:
      typedef std::bidirectional_iterator_tag iterator_category;
      typedef boost::shared_ptr<const QRLEnv> value_type;
      typedef std::ptrdiff_t difference_type;
      typedef const value_type* pointer;
      typedef value_type reference;

      const_iterator() = default;
      const_iterator(const record_t* position, const EnvValuesList* list)
          : m_position(position), m_list(list) {}
      const_iterator(const const_iterator&) = default;
      const_iterator& operator=(const const_iterator&) = default;
      ~const_iterator() = default;

      const_iterator& operator++() {
        ++m_position;
        return *this;
      }
      const_iterator operator++(int) {
        const_iterator old(*this);
        ++m_position;
        return old;
      }
      const_iterator& operator--() {
        --m_position;
        return *this;
      }
      const_iterator operator--(int) {
        const_iterator old(*this);
        --m_position;
        return old;
      }
      bool operator==(const const_iterator& o) const { return m_position == o.m_position; }
      bool operator!=(const const_iterator& o) const { return m_position != o.m_position; }

      // The slot's environment, built once per slot visited and reused
      // while the stored id stays the same.
      boost::shared_ptr<const QRLEnv> operator*() const;
      boost::shared_ptr<const QRLEnv> operator->() const { return **this; }

     private:
      const record_t* m_position = nullptr;
      const EnvValuesList* m_list = nullptr;
      mutable boost::shared_ptr<const QRLEnv> m_current;
    };

    explicit EnvValuesList(const boost::intrusive_ptr<Base>& cache);
    ~EnvValuesList() override;

    const_iterator begin() const { return const_iterator(Base::ValuesList::begin(), this); }
    const_iterator end() const { return const_iterator(Base::ValuesList::end(), this); }
    boost::shared_ptr<const QRLEnv> getEnv(const QRLEID& eid) const;
  };
  typedef boost::intrusive_ptr<EnvValuesList> EnvValuesListPtr;

  // Opens the cache file at path; a damaged file is removed (only the one
  // found damaged) and set up anew. Empty when the cache is unavailable.
  static boost::intrusive_ptr<QRLEnvCache> createInstance(
      const std::string& path, const boost::shared_ptr<PreProcess>& hook);

  // An environment already cached gives -5 without the updater being
  // asked, and a cache that cannot be looked at -9, also without it.
  // Should another process insert the same id between that test and the
  // change, the cache still answers -5 and the updater's remove runs.
  int insert(const QRLEnv& env);
  // -9 without the updater being asked when the cache cannot be read.
  int update(const QRLEnv& env);
  // An id that is not cached gives 0, with no updater call; -9 (nothing
  // changed, no updater call) when the cache could not be looked at.
  int remove(const QRLEID& eid);
  // A private copy that outlives the cache, or empty.
  boost::shared_ptr<QRLEnv> getEnvCopy(const QRLEID& eid);
  // Empty when no snapshot can be held (as getList).
  const EnvValuesListPtr getEnvList();
  // Hand the agent's own list, or a parent's children, to the updater of
  // the "generic" type.
  void syncSlaveList(const std::set<QRLEID, QRLEnvIDComparator>& slaves);
  void syncEnvListOf(const QRLEID& parent);

  ~QRLEnvCache() override;

 protected:
  explicit QRLEnvCache(const std::string& path);

 private:
  boost::shared_ptr<PreProcess> m_preProcess;
};

// Sets the file the process's cache uses, removing it first when remove is
// true; an open cache is not touched. 0.
QRLFC_EXPORT int initEnvCache(const std::string& path, bool remove);
// The process's cache, opened (again) when it is missing or no longer
// accessible (file retired, or inherited through fork); empty when it
// cannot be opened, and at once when no path was set. Thread-safe: threads
// that ask while one of them opens share that open's wait (one lock bound
// at most, no second try after a timeout) and its result, empty included.
QRLFC_EXPORT boost::intrusive_ptr<QRLEnvCache> envCache();
// Drops the process's reference; holders keep theirs. Waits for no open in
// progress; when it drops the last reference, the cache's destructor waits
// one lock bound at most.
QRLFC_EXPORT void finiEnvCache();

}  // namespace QRL
