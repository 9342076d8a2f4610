#pragma once
// The process-wide registry through which the modules that manage a type of
// environment plug in at run time: per type a child factory, which makes the
// environment objects and virtual-configuration views of that type, and an
// updater, which the environment cache calls before it changes the cache.

#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLEIDList.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLHelpers.h>

#include <boost/shared_ptr.hpp>
#include <map>
#include <set>
#include <shared_mutex>

namespace QRL {

// Makes the objects of one environment type; implemented by the module of
// that type. The library calls these three operations, which come first in
// the table of virtual operations. The library may call them from several
// threads at once.
class QRLFC_EXPORT QRLEnvChildFactory {
 public:
  // A new environment of the type over record, sharing it.
  virtual boost::shared_ptr<QRLEnv> createEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record) = 0;
  // A new, empty environment of the type.
  virtual boost::shared_ptr<QRLEnv> createEnv() = 0;
  // The type's virtual-configuration view over record.
  virtual boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(
      const boost::shared_ptr<QRLEnvCoreBasic>& record) = 0;
  virtual ~QRLEnvChildFactory();
};

// Keeps a type's own state in step with the environment cache; implemented
// by the module of that type. The cache calls it outside its lock, possibly
// from several threads at once.
class QRLFC_EXPORT QRLEnvUpdater {
 public:
  QRLEnvUpdater() = default;
  QRLEnvUpdater(const QRLEnvUpdater&) = default;
  QRLEnvUpdater& operator=(const QRLEnvUpdater&) = default;

  // Before a new environment is stored: non-zero refuses it and is the
  // cache's result.
  virtual int insert(const QRLEnv& env) = 0;
  // Before a stored environment is replaced; the same convention.
  virtual int update(const QRLEnv& env) = 0;
  // Before an environment is removed, and after an insertion or
  // replacement the cache itself could not complete.
  virtual int remove(const QRLEID& eid) = 0;
  // The complete list of the parent's child environments (the null id for
  // the agent's own list); the result is ignored.
  virtual int syncList(const QRLEID& parent,
                       const std::set<QRLEID, QRLEnvIDComparator>& children) = 0;
  // Asked before insert and update: non-zero means this updater does not
  // handle the environment, and the cache goes on as if it had answered 0.
  virtual int isSkipped(const QRLEnv& env) = 0;
  virtual ~QRLEnvUpdater();
};

// At most one child factory and one updater per environment type, shared
// with whoever registered them. Types are matched by text; all unset types
// are one key. An unregistered type is no error: the by-type lookups give an
// empty pointer, the by-record ones the plain classes. Nothing is registered
// by the library itself.
//
// Thread-safe: registrations and lookups may run at the same time in any
// threads. Lookups hold the lock only to copy the entry; the child factory
// or updater is called, and a replaced one released, outside it, so they
// may use the factory themselves. A module must remove its entries before
// its code is unloaded.
class QRLFC_EXPORT QRLEnvFactory : private noncopyable_::noncopyable {
 public:
  typedef limited_length_string<16, char> EnvType;

  // The single instance, made on first use and destroyed at process end.
  static QRLEnvFactory& getInstance();
  ~QRLEnvFactory();

  // An empty factory is a broken invariant (abort); should the report
  // return, nothing is registered. Otherwise replaces the type's entry.
  void registerEnv(const EnvType& envType, const boost::shared_ptr<QRLEnvChildFactory>& factory);
  // No entry: no effect.
  void unregisterEnv(const EnvType& envType);
  // As registerEnv, for updaters.
  void registerEnvUpdater(const EnvType& envType, const boost::shared_ptr<QRLEnvUpdater>& updater);
  void unregisterEnvUpdater(const EnvType& envType);
  // Removes every child factory, then every updater.
  void clear();

  // The type's child factory's new empty environment; empty without one.
  boost::shared_ptr<QRLEnv> createEnv(const EnvType& envType) const;
  // Empty without one.
  boost::shared_ptr<QRLEnvUpdater> getEnvUpdater(const EnvType& envType) const;

 protected:
  QRLEnvFactory();

 private:
  friend class QRLEnv;
  friend class QRLEnvCache;
  friend class QRLEnvCoreBasicMaintainer;
  friend struct QRLEnvAccess;

  // An environment of the record's type over record, sharing it: the child
  // factory's, else (also when that gives nothing) a plain QRLEnv. An empty
  // record is a broken invariant (abort); should the report return, the
  // result is empty.
  boost::shared_ptr<QRLEnv> createEnv(const boost::shared_ptr<QRLEnvCoreBasic>& record) const;
  // The virtual view of the record's type over record, as above: else a
  // plain QRLVEnvConfig.
  boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(
      const boost::shared_ptr<QRLEnvCoreBasic>& record) const;

  boost::shared_ptr<QRLEnvChildFactory> findFactory(const EnvType& envType) const;

  mutable std::shared_mutex m_lock;
  std::map<EnvType, boost::shared_ptr<QRLEnvChildFactory> > m_factories;
  std::map<EnvType, boost::shared_ptr<QRLEnvUpdater> > m_updaters;
};

}  // namespace QRL
