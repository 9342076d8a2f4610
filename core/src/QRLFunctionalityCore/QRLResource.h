#pragma once
// Resources and resource pools handed between the agent's modules: two
// polymorphic roots, each with its registry, a ranged resource holding one
// IPv4 address and a ranged pool holding a set of them, and a pair of both.
// The resource service QRLResourceMBase comes last.

#include <QRLCore/QRLContainers.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLIPFunctors.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <vector>

namespace QRL {

// A resource of some kind: 1 is an IPv4 address ("resource_ip"), 0 none in
// particular. The kind is not part of the message form; a resource read
// back through its registry has the kind its factory gives it.
struct QRLFC_EXPORT QRLResource {
  explicit QRLResource(int kind = 0);
  QRLResource(const QRLResource&);
  QRLResource& operator=(const QRLResource&);
  virtual ~QRLResource();

  int kind;

  // Reads nothing; never fails.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLResource& r) const;
  };
  // Writes only the stamp; never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 281; }
    static constexpr int getTypeID() noexcept { return 129; }
    int operator()(QRLMessageIterator& it, const QRLResource& r) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLResource);

// One value of kind Kind, held at element ValueId as IPv4 text. Reserved
// has no effect; it is part of the type's name, which peers see in the
// registry. The library instantiates <unsigned int,1,0,1262,281,251> only.
template <class T, int Kind, int Reserved, int ValueId, int NSId, int TypeId>
struct QRLFC_EXPORT QRLRangedResource : public QRLResource {
  explicit QRLRangedResource(const T& v = T()) : QRLResource(Kind), value(v) {}
  QRLRangedResource(const QRLRangedResource&) = default;
  QRLRangedResource& operator=(const QRLRangedResource&) = default;
  ~QRLRangedResource() override = default;

  T value;

  // Fails without the value element or without text in it; the value then
  // stays as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRangedResource& r) const;
  };
  // The node keeps this type's stamp: the base part's, stamped after it on
  // the same node, does not replace it.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return NSId; }
    static constexpr int getTypeID() noexcept { return TypeId; }
    int operator()(QRLMessageIterator& it, const QRLRangedResource& r) const;
  };
};

extern template struct QRLRangedResource<unsigned int, 1, 0, 1262, 281, 251>;

// A pool of resources of one kind, written as its kind name at 1007
// ("resource_ip" for 1, "" for 0).
struct QRLFC_EXPORT QRLResourcePool {
  explicit QRLResourcePool(int kind = 0);
  QRLResourcePool(const QRLResourcePool&);
  QRLResourcePool& operator=(const QRLResourcePool&);
  virtual ~QRLResourcePool();

  int kind;

  // A missing 1007 reads as kind 0; a name that is no kind fails and leaves
  // the kind as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLResourcePool& p) const;
  };
  // A kind without a name fails and writes nothing.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 281; }
    static constexpr int getTypeID() noexcept { return 249; }
    int operator()(QRLMessageIterator& it, const QRLResourcePool& p) const;
  };
};

QRL_DECLARE_DERIVED_REGISTRY(QRLResourcePool);

// A pool of kind 1 holding a set of values, written after the kind as one
// child per stored range, in ascending order: a single value as 1262, a
// longer range as 1662 holding its first value (1597) and last (1663), all
// as text through ValueWriter. Reserved has no effect. The library
// instantiates <unsigned int,0,QRLIPReader,QRLIPWriter,281,250> only.
template <class T, int Reserved, class ValueReader, class ValueWriter, int NSId, int TypeId>
struct QRLFC_EXPORT QRLRangedPool : public QRLResourcePool {
  typedef compressed_set<T, std::vector, std::allocator<range<T> > > value_set;

  QRLRangedPool() : QRLResourcePool(1), values() {}
  QRLRangedPool(const QRLRangedPool&) = default;
  QRLRangedPool& operator=(const QRLRangedPool&) = default;
  ~QRLRangedPool() override = default;

  value_set values;

  // Adds the values of every 1262 and 1662 child to the set, which is not
  // cleared first; other children are skipped. Fails at the first child
  // that does not read or names 0, the largest value or an inverted range;
  // the ranges added before it stay. A message never reaches the set's
  // assertion.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLRangedPool& p) const;
  };
  // Fails only when the base part does (then nothing is written). Children
  // are appended; older ones with the same ids stay.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return NSId; }
    static constexpr int getTypeID() noexcept { return TypeId; }
    int operator()(QRLMessageIterator& it, const QRLRangedPool& p) const;
  };
};

extern template struct QRLRangedPool<unsigned int, 0, QRLIPReader, QRLIPWriter, 281, 250>;

// A pool and a resource, each optional, each written (as 1974 and 1665)
// through its registry with its own stamp.
struct QRLFC_EXPORT QRLPoolResourcePair {
  QRLPoolResourcePair();
  QRLPoolResourcePair(const QRLPoolResourcePair&);
  QRLPoolResourcePair& operator=(const QRLPoolResourcePair&);
  ~QRLPoolResourcePair();

  boost::shared_ptr<QRLResourcePool> pool;
  boost::shared_ptr<QRLResource> resource;

  // Never fails: a missing child, one whose stamp names no registered type
  // or one that does not read leaves its pointer as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLPoolResourcePair& p) const;
  };
  // Writes each pointer that is set; never fails. An object of a class no
  // registration names is written as its base's default.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLPoolResourcePair& p) const;
  };
};

// The resource service: the pools of resources of each kind and resources
// taken from them. Implemented by the agent's resource module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Pools are named by their kind number;
// pools and resources handed out come as their own derived type.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLResourceMBase : public QRLFunctional {
 public:
  QRLResourceMBase() = default;
  QRLResourceMBase(const QRLResourceMBase&) = default;
  QRLResourceMBase& operator=(const QRLResourceMBase&) = default;
  virtual ~QRLResourceMBase();

  virtual int getPools(std::vector<boost::shared_ptr<QRLResourcePool> >& pools) = 0;
  virtual int getPool(int kind, boost::shared_ptr<QRLResourcePool>& pool) = 0;
  // Replaces the pool of its kind.
  virtual int setPool(const QRLResourcePool& pool) = 0;
  // Takes a free resource of the kind; on 0 allocated holds it and its pool.
  virtual int allocate(int kind, QRLPoolResourcePair& allocated) = 0;
  // Takes the given resource, when it is free.
  virtual int reserve(const QRLResource& resource) = 0;
  virtual int release(const QRLResource& resource) = 0;
};

}  // namespace QRL
