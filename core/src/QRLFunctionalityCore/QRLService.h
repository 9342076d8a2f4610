#pragma once
// Services and snapshots of a managed host: one operating-system service with
// its texts, state and run levels, and one snapshot of an environment with an
// optional copy of the environment's configuration.
// The service manager QRLServiceMBase and the snapshot service
// QRLSnapshotMBase come last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// One operating-system service: its name (1026), display name (1788,
// Base64), description (1496, Base64), state (1421, -1 for none), the run
// levels it is listed at, two presence flags (1426, 1646), three texts
// (1192, 1728, 1729) and two lists of strings (items 1734 and 1735).
//
// runLevels holds seven entries, entry i for run level i (0 to 6): 1 when
// the service is listed at that level, else 0. Each listed level travels as
// one child 1422 holding the level.
class QRLFC_EXPORT QRLService {
 public:
  static constexpr int kRunLevelCount = 7;

  std::string name;
  std::string displayName;
  QRLOptionalProperty<std::vector<int> > runLevels;
  int state;
  bool flag1426;
  bool flag1646;
  std::string text1192;
  std::string text1728;
  std::string description;
  std::string text1729;
  std::vector<std::string> list1734;
  std::vector<std::string> list1735;

  // Everything empty, state -1, run levels unset with seven zeros.
  QRLService();
  QRLService(const QRLService&);
  QRLService& operator=(const QRLService&);
  ~QRLService();

  // Fails (-1) without 1026, at a list item that cannot be read, and at a
  // 1422 that is not a level 0 to 6; the fields read before keep their new
  // values. Nothing is cleared: list items are appended, levels already
  // listed stay listed, and the flags are only ever set. The run levels are
  // marked set when at least one 1422 was read, else they keep their state.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLService& s) const;
  };
  // 1026 always; the others only when not empty, not -1, true, or (run
  // levels) set, with one 1422 per listed level in ascending order. Stamps
  // nothing; always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLService& s) const;
  };
};

// One snapshot of an environment: its id (1010), type (1007), name (1026),
// description (1496, Base64) and, optionally, the environment's
// configuration (1873). Copies share the configuration object; reading
// never changes it, but gives the record a new one. A configuration allows
// one thread at a time (even its writer moves its cursor), so records that
// share one are written and read by one thread at a time.
struct QRLFC_EXPORT QRLSnapshot {
  QRLGUID id;
  std::string type;
  std::string name;
  std::string description;
  boost::shared_ptr<QRLEnvConfig> config;

  QRLSnapshot();
  QRLSnapshot(const QRLSnapshot&);
  QRLSnapshot& operator=(const QRLSnapshot&);
  virtual ~QRLSnapshot();

  // Reads every field, then fails (-1) when 1010, 1007 or 1026 could not be
  // read. config then holds a new configuration read from 1873 (of the kind
  // of the one held before, else of kind 0), or is empty when 1873 is
  // missing or unreadable; a configuration held before is never changed.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSnapshot& s) const;
  };
  // 1010, 1007 and 1026 always, the description when not empty, the
  // configuration when one is held. Stamps nothing; always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLSnapshot& s) const;
  };
};

// The service manager: the operating-system services of the host. Implemented
// by the agent's service module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Services are named by their name.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLServiceMBase : public QRLFunctional {
 public:
  QRLServiceMBase() = default;
  QRLServiceMBase(const QRLServiceMBase&) = default;
  QRLServiceMBase& operator=(const QRLServiceMBase&) = default;
  virtual ~QRLServiceMBase();

  virtual int getServices(std::vector<QRLService>& services) = 0;
  virtual int getService(const std::string& name, QRLService& service) = 0;
  virtual int startService(const std::string& name) = 0;
  virtual int stopService(const std::string& name) = 0;
  virtual int restartService(const std::string& name) = 0;
  // The run levels (0 to 6) in which the service starts.
  virtual int setRunLevels(const std::string& name, const std::vector<int>& runLevels) = 0;
  virtual int updateService(const QRLService& service) = 0;
};

// The snapshot service: the snapshots of an environment. Implemented by the
// agent's environment module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Snapshots are named by their id
// within their environment.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSnapshotMBase : public QRLFunctional {
 public:
  QRLSnapshotMBase() = default;
  QRLSnapshotMBase(const QRLSnapshotMBase&) = default;
  QRLSnapshotMBase& operator=(const QRLSnapshotMBase&) = default;
  virtual ~QRLSnapshotMBase();

  virtual int getSnapshots(const QRLEID& eid, std::vector<QRLSnapshot>& snapshots) = 0;
  // Takes a snapshot with the name and description snapshot holds; on 0
  // snapshot holds its id as well.
  virtual int createSnapshot(const QRLEID& eid, QRLSnapshot& snapshot) = 0;
  virtual int removeSnapshot(const QRLEID& eid, const QRLGUID& id) = 0;
};

}  // namespace QRL
