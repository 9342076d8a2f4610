#pragma once
// Records of the IP address pool service: pools of address ranges with
// their network settings, allocation requests, allocations and pool usage.
// The library maps them; handing addresses out is the service's matter.
// The pool service QRLIPPoolMBase comes last.

#include <QRLCommon/QRLIP.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// One range of a pool, from first up to last, or first with a mask: 1 to
// 128 is a prefix length, a larger value an IPv4 netmask. With mask 0, last
// must be set; the any-address "::" stands for an unset address.
struct QRLFC_EXPORT QRLIPRange {
  QRLIPRange();
  QRLIPRange(const QRLIPRange&);
  QRLIPRange& operator=(const QRLIPRange&);
  ~QRLIPRange();

  QRLIPv6 first;
  QRLIPv6 last;
  unsigned int mask;

  // Fails without 1597, and when it ends with mask 0 and an unset last.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPRange& r) const;
  };
  // Fails for mask 0 with an unset last, after writing 1597.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 306; }
    static constexpr int getTypeID() noexcept { return 134; }
    int operator()(QRLMessageIterator& it, const QRLIPRange& r) const;
  };
};

// Network settings shared by a pool and an allocation: netmask text, name
// servers and one further address.
struct QRLFC_EXPORT QRLIPPoolBaseData {
  QRLIPPoolBaseData();
  QRLIPPoolBaseData(const QRLIPPoolBaseData&);
  QRLIPPoolBaseData& operator=(const QRLIPPoolBaseData&);
  ~QRLIPPoolBaseData();

  std::string netmask;
  QRLOptionalProperty<std::vector<QRLIPv6> > nameservers;
  QRLIPv6 address2050;

  // Every element is optional; a present one that does not read fails.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPPoolBaseData& d) const;
  };
  // Fails when a put fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLIPPoolBaseData& d) const;
  };
};

// A pool: its settings, identity, ranges, member ids and whether it is
// disabled.
struct QRLFC_EXPORT QRLIPPool : public QRLIPPoolBaseData {
  QRLIPPool();
  QRLIPPool(const QRLIPPool&);
  QRLIPPool& operator=(const QRLIPPool&);
  ~QRLIPPool();

  QRLGUID id;
  std::string name;
  std::string description;
  QRLOptionalProperty<std::vector<QRLIPRange> > ranges;
  QRLOptionalProperty<std::set<QRLGUID> > ids2161;
  QRLOptionalProperty<bool> disabled;

  // Fails when the settings fail or a present element (a range among them)
  // does not read; what was read before stays.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPPool& p) const;
  };
  // Fails when the settings cannot be written (then nothing else is) or a
  // range cannot: the elements written before stay, the failing range with
  // its 1597 only, and nothing follows it.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 306; }
    static constexpr int getTypeID() noexcept { return 143; }
    int operator()(QRLMessageIterator& it, const QRLIPPool& p) const;
  };
};

// What an allocation asks for.
struct QRLFC_EXPORT QRLAllocateIPParams {
  QRLAllocateIPParams();
  QRLAllocateIPParams(const QRLAllocateIPParams&);
  QRLAllocateIPParams& operator=(const QRLAllocateIPParams&);
  ~QRLAllocateIPParams();

  QRLGUID id;
  QRLGUID id2182;
  std::set<QRLGUID> ids2183;
  std::vector<std::string> addresses;
  std::int64_t number1004;
  int number1259;

  // Fails when a present id, or an item of ids2183, does not read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLAllocateIPParams& p) const;
  };
  // Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLAllocateIPParams& p) const;
  };
};

// One allocated address of a pool.
struct QRLFC_EXPORT QRLIPPoolAllocationItem {
  QRLIPPoolAllocationItem();
  QRLIPPoolAllocationItem(const QRLIPPoolAllocationItem&);
  QRLIPPoolAllocationItem& operator=(const QRLIPPoolAllocationItem&);
  ~QRLIPPoolAllocationItem();

  QRLGUID id;
  QRLIPv6 address;
  std::int64_t number1004;

  // Fails only when a present 1010 does not read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPPoolAllocationItem& a) const;
  };
  // Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLIPPoolAllocationItem& a) const;
  };
};

// The use of one pool and its allocations.
struct QRLFC_EXPORT QRLIPPoolUsage {
  QRLIPPoolUsage();
  QRLIPPoolUsage(const QRLIPPoolUsage&);
  QRLIPPoolUsage& operator=(const QRLIPPoolUsage&);
  ~QRLIPPoolUsage();

  QRLGUID id;
  std::int64_t number1259;
  std::int64_t number1059;
  std::vector<QRLIPPoolAllocationItem> allocations;

  // Fails only when a present 1010 does not read; an allocation that does
  // not read ends the list without failing.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPPoolUsage& u) const;
  };
  // Never fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLIPPoolUsage& u) const;
  };
};

// An allocation: the settings and the one address handed out.
struct QRLFC_EXPORT QRLIPPoolAllocation : public QRLIPPoolBaseData {
  QRLIPPoolAllocation();
  QRLIPPoolAllocation(const QRLIPPoolAllocation&);
  QRLIPPoolAllocation& operator=(const QRLIPPoolAllocation&);
  ~QRLIPPoolAllocation();

  std::string address;

  // Fails when the settings fail or 1262 is missing.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLIPPoolAllocation& a) const;
  };
  // Fails when the settings cannot be written.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLIPPoolAllocation& a) const;
  };
};

// The IP pool service: pools of address ranges and the addresses handed out
// from them. Implemented by the agent's IP pool module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Pools are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLIPPoolMBase : public QRLFunctional {
 public:
  QRLIPPoolMBase() = default;
  QRLIPPoolMBase(const QRLIPPoolMBase&) = default;
  QRLIPPoolMBase& operator=(const QRLIPPoolMBase&) = default;
  virtual ~QRLIPPoolMBase();

  virtual int getPools(std::vector<QRLIPPool>& pools) = 0;
  virtual int getPool(const QRLGUID& id, QRLIPPool& pool) = 0;
  // On 0 pool holds its new id.
  virtual int addPool(QRLIPPool& pool) = 0;
  virtual int updatePool(const QRLIPPool& pool) = 0;
  virtual int removePool(const QRLGUID& id) = 0;
  virtual int allocate(const QRLAllocateIPParams& params,
                       std::vector<QRLIPPoolAllocation>& allocations) = 0;
  // Gives back the addresses that params names.
  virtual int release(const QRLAllocateIPParams& params) = 0;
  virtual int getAllocations(const QRLGUID& id, std::vector<QRLIPPoolAllocationItem>& items) = 0;
  virtual int getUsage(const QRLGUID& id, QRLIPPoolUsage& usage) = 0;
  virtual int getUsages(std::vector<QRLIPPoolUsage>& usages) = 0;
};

}  // namespace QRL
