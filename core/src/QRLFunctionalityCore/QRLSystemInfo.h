#pragma once
// The records that describe a managed host as a whole: system information,
// network configuration with its interfaces, disks and partitions, counters,
// load averages, a date and a time zone. Plain values mapped field by field.
// The host-information service QRLComputerMBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace QRL {

// Readers of these records work on the record's own node and stop at the
// first required element that is missing or unreadable: the fields read
// before keep their new values, the rest their old ones, and the cursor may
// stay inside a child of the node. Lists are appended to unless a record
// says otherwise. Writers return 0 unless a record says otherwise.

// Three 64-bit counters (elements 1040, 1058, 1059), all required.
struct QRLFC_EXPORT QRLUsageStats {
  QRLUsageStats();
  QRLUsageStats(const QRLUsageStats&);
  QRLUsageStats& operator=(const QRLUsageStats&);
  ~QRLUsageStats();

  std::int64_t value1040;
  std::int64_t value1058;
  std::int64_t value1059;

  // -1 at the first missing counter.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLUsageStats& s) const;
  };
  // Stamps 292/144 when written as a child.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 144; }
    int operator()(QRLMessageIterator& it, const QRLUsageStats& s) const;
  };
};

// A statistic over 64-bit values in one of two forms: single-value (1040
// and 1065) or three-value (1040, 1060, 1061, 1062).
struct QRLFC_EXPORT QRLStats {
  // value1061 the largest 64-bit value, the others 0.
  QRLStats();
  QRLStats(const QRLStats&);
  QRLStats& operator=(const QRLStats&);
  ~QRLStats();

  std::int64_t value1060;
  std::int64_t value1061;
  std::int64_t value1062;
  std::int64_t value1065;
  std::int64_t value1040;

  // 1040 first, then the values of its form, all required: -1 at the first
  // missing one.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool single = true);
    int operator()(const QRLMessageIterator& it, QRLStats& s) const;
    bool singleValue;
  };
  // 1040 first, then the values of its form.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(bool single = true);
    int operator()(QRLMessageIterator& it, const QRLStats& s) const;
    bool singleValue;
  };
};

// One load-average sample of doubles, in the same two forms as QRLStats
// (1065 alone, or 1060, 1061, 1062).
struct QRLFC_EXPORT QRLLoadAvg1 {
  // value1061 one million, the others 0.
  QRLLoadAvg1();
  QRLLoadAvg1(const QRLLoadAvg1&);
  QRLLoadAvg1& operator=(const QRLLoadAvg1&);
  ~QRLLoadAvg1();

  double value1060;
  double value1061;
  double value1062;
  double value1065;

  // Single-value: the result of reading 1065. Three-value: always 0, a
  // missing value keeps the field as it was.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool single = true);
    int operator()(const QRLMessageIterator& it, QRLLoadAvg1& s) const;
    bool singleValue;
  };
  // Single-value: the result of writing 1065. Three-value: 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(bool single = true);
    int operator()(QRLMessageIterator& it, const QRLLoadAvg1& s) const;
    bool singleValue;
  };
};

// Three load-average samples (children 1041, 1042, 1043), each mapped in
// the form the functor was built with.
struct QRLFC_EXPORT QRLLoadAvg {
  QRLLoadAvg();
  QRLLoadAvg(const QRLLoadAvg&);
  QRLLoadAvg& operator=(const QRLLoadAvg&);
  ~QRLLoadAvg();

  QRLLoadAvg1 sample1041;
  QRLLoadAvg1 sample1042;
  QRLLoadAvg1 sample1043;

  // -1 at the first sample that is missing or fails.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool single = true);
    int operator()(const QRLMessageIterator& it, QRLLoadAvg& s) const;
    bool singleValue;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(bool single = true);
    int operator()(QRLMessageIterator& it, const QRLLoadAvg& s) const;
    bool singleValue;
  };
};

// Four processor-load counters (1044, 1025, 1045, 1046), all required.
struct QRLFC_EXPORT QRLCPULoad {
  QRLCPULoad();
  QRLCPULoad(const QRLCPULoad&);
  QRLCPULoad& operator=(const QRLCPULoad&);
  ~QRLCPULoad();

  std::int64_t value1044;
  std::int64_t value1025;
  std::int64_t value1045;
  std::int64_t value1046;

  // -1 at the first missing counter.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLCPULoad& s) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLCPULoad& s) const;
  };
};

// A pair of transfer counters: 1055 required, 1056 optional.
struct QRLFC_EXPORT QRLNetTransferStat {
  QRLNetTransferStat();
  QRLNetTransferStat(const QRLNetTransferStat&);
  QRLNetTransferStat& operator=(const QRLNetTransferStat&);
  ~QRLNetTransferStat();

  std::int64_t value1055;
  std::int64_t value1056;

  // The result of reading 1055 (1056 is read first, its result ignored).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetTransferStat& s) const;
  };
  // 1056, then 1055.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNetTransferStat& s) const;
  };
};

// The two counter pairs of an interface (children 1054 and 1057).
struct QRLFC_EXPORT QRLNetTransfer {
  QRLNetTransfer();
  QRLNetTransfer(const QRLNetTransfer&);
  QRLNetTransfer& operator=(const QRLNetTransfer&);
  ~QRLNetTransfer();

  QRLNetTransferStat stat1054;
  QRLNetTransferStat stat1057;

  // -1 when 1054 is missing or fails, else the result of reading 1057.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetTransfer& t) const;
  };
  // Both children; 0 whatever they give.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNetTransfer& t) const;
  };
};

// One network interface: name (1026), transfer counters (child 1071), a
// list of texts (items 1072) and a flag set (1712).
class QRLFC_EXPORT QRLNetInterface {
 public:
  // The flags bit of a loopback interface.
  static constexpr int kLoopback = 1;
  // The flags bit of an interface that takes no part in address resolution.
  static constexpr int kNoArp = 2;

  QRLNetInterface();
  QRLNetInterface(const QRLNetInterface&);
  QRLNetInterface& operator=(const QRLNetInterface&);
  ~QRLNetInterface();

  // The kNoArp bit is clear.
  bool isArpable() const { return (flags & kNoArp) == 0; }
  // The kLoopback bit is set.
  bool isLoopback() const { return (flags & kLoopback) != 0; }

  std::string name;
  QRLNetTransfer transfer;
  std::vector<std::string> list1072;
  int flags;

  // -1 without a name or with a 1071 child that does not read. The texts
  // are appended up to the first unreadable one; a missing or unreadable
  // 1712 keeps the flags.
  struct QRLFC_EXPORT Reader {
    // The flag is kept for the interface; it changes nothing.
    explicit Reader(bool flag = true);
    int operator()(const QRLMessageIterator& it, QRLNetInterface& i) const;
    bool flag;
  };
  // Stamps 292/136 when written as a child; writes every field.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 136; }
    // The flag is kept for the interface; it changes nothing.
    explicit Writer(bool flag = true);
    int operator()(QRLMessageIterator& it, const QRLNetInterface& i) const;
    bool flag;
  };
};

// The host's network configuration.
struct QRLFC_EXPORT QRLNetwork {
  QRLNetwork();
  QRLNetwork(const QRLNetwork&);
  QRLNetwork& operator=(const QRLNetwork&);
  ~QRLNetwork();

  std::set<std::string> nameservers;        // items 1281
  std::string hostname;                     // 1261
  std::string text1282;                     // 1282
  std::vector<QRLNetInterface> interfaces;  // items 1250

  // -1 without host name or 1282. The name servers are added up to the
  // first unreadable one; the interfaces up to the first that does not
  // read, and that one is dropped without failing the read.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLNetwork& n) const;
  };
  // Host name, 1282, the name servers, then the interfaces (each stamped
  // 292/136).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLNetwork& n) const;
  };
};

// One partition of a disk.
struct QRLFC_EXPORT QRLDiskPartition {
  QRLDiskPartition();
  QRLDiskPartition(const QRLDiskPartition&);
  QRLDiskPartition& operator=(const QRLDiskPartition&);
  ~QRLDiskPartition();

  std::string name;                   // 1026
  std::string text1297;               // 1297
  std::string text1298;               // 1298
  int value1299;                      // 1299
  std::vector<std::string> list1804;  // items 1804
  QRLUsageStats usage1300;            // child 1300
  QRLUsageStats usage1301;            // child 1301

  // -1 at the first of 1026, 1297, 1298, 1299, 1300, 1301 that is missing
  // or fails. Unlike the other lists, list1804 is replaced: it is emptied,
  // then filled with the item texts up to the first unreadable one.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDiskPartition& p) const;
  };
  // 1026, 1297, 1299, 1298, the 1804 items, 1300, 1301.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDiskPartition& p) const;
  };
};

// The partitions of one disk (items 1115).
struct QRLFC_EXPORT QRLDisk {
  QRLDisk();
  QRLDisk(const QRLDisk&);
  QRLDisk& operator=(const QRLDisk&);
  ~QRLDisk();

  std::vector<QRLDiskPartition> partitions;

  // Unlike the network configuration, a partition that does not read fails
  // the read (-1); the ones before it stay, it is dropped.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDisk& d) const;
  };
  // 0 when every partition was written, 1 when one failed (the list
  // writers' code, not -1).
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDisk& d) const;
  };
};

// The host's system information. Nine of the values live in a child 1229
// (in namespace 292) rather than directly under the record's node.
struct QRLFC_EXPORT QRLSystemInfo {
  QRLSystemInfo();
  QRLSystemInfo(const QRLSystemInfo&);
  QRLSystemInfo& operator=(const QRLSystemInfo&);
  ~QRLSystemInfo();

  std::string architecture;  // 1276
  QRLOS os;                  // child 1277
  // In 1229.
  int value1047;
  std::string name;  // 1026
  int value1048;
  int value2122;
  int value2123;
  int value1049;
  std::string text1050;
  std::string text1051;
  int value1052;
  // Under the node again.
  QRLUsageStats usage1078;
  QRLUsageStats usage1079;

  // Every element is required: -1 at the first that is missing or fails
  // (values standing outside 1229 are not looked for).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSystemInfo& s) const;
  };
  // 1276, 1277, then 1229 with 1049, 1052, 1047, 1050, 1048, 2122, 2123,
  // 1026, 1051, then 1078 and 1079. -1, with only 1276 and 1277 written,
  // when the child 1229 cannot be made.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLSystemInfo& s) const;
  };
};

// A point in time as a time value (1004, 0 for none), a text (2007), or
// both; at least one must be set.
struct QRLFC_EXPORT QRLDate {
  QRLDate();
  QRLDate(const QRLDate&);
  QRLDate& operator=(const QRLDate&);
  ~QRLDate();

  std::int64_t time;
  std::string text2007;

  // Reads both when present; -1 when afterwards the time is 0 and the text
  // empty (the record's own values count).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLDate& d) const;
  };
  // Each when set. -1 and nothing written when neither is; -1 when a put
  // fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLDate& d) const;
  };
};

// A time zone: name (1026) and a text (1788), both required.
struct QRLFC_EXPORT QRLTimeZone {
  QRLTimeZone();
  QRLTimeZone(const QRLTimeZone&);
  QRLTimeZone& operator=(const QRLTimeZone&);
  ~QRLTimeZone();

  std::string name;
  std::string text1788;

  // -1 when either is missing.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLTimeZone& z) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLTimeZone& z) const;
  };
};

// The host-information service: what the host is, its network configuration,
// disks, counters and load, and its clock. Implemented by the agent's host
// module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLComputerMBase : public QRLFunctional {
 public:
  QRLComputerMBase() = default;
  QRLComputerMBase(const QRLComputerMBase&) = default;
  QRLComputerMBase& operator=(const QRLComputerMBase&) = default;
  virtual ~QRLComputerMBase();

  virtual int getSystemInfo(QRLSystemInfo& info) = 0;
  virtual int getNetwork(QRLNetwork& network) = 0;
  virtual int getDisks(std::vector<QRLDisk>& disks) = 0;
  virtual int getStats(QRLStats& stats) = 0;
  virtual int getLoad(QRLLoadAvg& average, QRLCPULoad& cpu) = 0;
  virtual int getTime(QRLDate& date, QRLTimeZone& zone) = 0;
  // Sets the host's clock and time zone.
  virtual int setTime(const QRLDate& date, const QRLTimeZone& zone) = 0;
};

}  // namespace QRL
