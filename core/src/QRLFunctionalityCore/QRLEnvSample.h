#pragma once
// Samples: version keys compared without regard to case, lists of file
// names, sample environments and sample configurations. Plain values; no
// locks, no log lines. The sample service QRLSampleMBase comes last.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace QRL {

// A version key: platform (1846), architecture (1276), third (2103).
// Compared field by field in that order, each lowered (ASCII only, whatever
// the locale) and then byte-wise.
class QRLFC_EXPORT QRLVtVersion {
 public:
  std::string platform;
  std::string architecture;
  std::string third;

  QRLVtVersion();
  QRLVtVersion(const QRLVtVersion& other);
  QRLVtVersion& operator=(const QRLVtVersion& other);
  ~QRLVtVersion();

  bool operator==(const QRLVtVersion& other) const;
  bool operator!=(const QRLVtVersion& other) const { return !(*this == other); }
  bool operator<(const QRLVtVersion& other) const;

  // The three elements as far as they read. Always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLVtVersion& version) const;
  };
  // All three elements, also when empty. Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLVtVersion& version) const;
  };
};

// File names, one child 2289 each.
class QRLFC_EXPORT QRLFileListType {
 public:
  std::vector<std::string> files;

  QRLFileListType();
  QRLFileListType(const QRLFileListType& other);
  QRLFileListType& operator=(const QRLFileListType& other);
  ~QRLFileListType();

  // Appends the names up to the first unreadable one. Always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLFileListType& list) const;
  };
  // Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 311; }
    static constexpr int getTypeID() noexcept { return 385; }
    int operator()(QRLMessageIterator& it, const QRLFileListType& list) const;
  };
};

// A sample environment: its id (1010) and its configuration (child 1872).
// Copies share the configuration object.
class QRLFC_EXPORT QRLEnvSample {
 public:
  QRLGUID id;
  boost::shared_ptr<QRLEnvConfig> config;

  QRLEnvSample();
  QRLEnvSample(const QRLEnvSample& other);
  QRLEnvSample& operator=(const QRLEnvSample& other);
  ~QRLEnvSample();

  // A present 1872 replaces the configuration with a new one read from it;
  // without it the configuration stays. Always 0.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLEnvSample& sample) const;
  };
  // 1010, then 1872 when a configuration is held; -1 when either fails.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 311; }
    static constexpr int getTypeID() noexcept { return 384; }
    int operator()(QRLMessageIterator& it, const QRLEnvSample& sample) const;
  };
};

// A sample configuration: a configuration of any registered type (child
// 1873), its id (1010), name (1026), encoded data (1034, Base64) and version
// key (child 2102).
struct QRLFC_EXPORT QRLSampleConf {
  boost::shared_ptr<QRLEnvConfig> config;
  QRLGUID id;
  std::string name;
  std::string data;
  QRLVtVersion version;

  // -1 without a readable 1873 (config unchanged); its type is chosen by the
  // node's stamp, an unknown one read as the registry's default. The rest
  // is read as far as it goes.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSampleConf& sample) const;
  };
  // -1, writing nothing, without a configuration. Then 1873, 1010 when the
  // id is valid, 1026 and 1034 when non-empty, and 2102.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 135; }
    int operator()(QRLMessageIterator& it, const QRLSampleConf& sample) const;
  };
};

// The sample service: the sample environments and the sample configurations
// new environments are made from. Implemented by the agent's sample module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Samples and sample configurations
// are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSampleMBase : public QRLFunctional {
 public:
  QRLSampleMBase() = default;
  QRLSampleMBase(const QRLSampleMBase&) = default;
  QRLSampleMBase& operator=(const QRLSampleMBase&) = default;
  virtual ~QRLSampleMBase();

  // Every stored sample.
  virtual int getSamples(std::vector<QRLEnvSample>& samples) = 0;
  // The sample with that id.
  virtual int getSample(const QRLGUID& id, QRLEnvSample& sample) = 0;
  // Stores a new sample of sample's configuration; on 0 sample.id names it.
  virtual int addSample(QRLEnvSample& sample) = 0;
  // Drops the sample with that id and its files.
  virtual int removeSample(const QRLGUID& id) = 0;
  // The names of the files the sample with that id consists of.
  virtual int getSampleFiles(const QRLGUID& id, QRLFileListType& files) = 0;
  // Every stored sample configuration.
  virtual int getSampleConfs(std::vector<QRLSampleConf>& confs) = 0;
  // The sample configuration with that id.
  virtual int getSampleConf(const QRLGUID& id, QRLSampleConf& conf) = 0;
  // Replaces the one with conf's id; an invalid id adds it (on 0 conf.id names it).
  virtual int setSampleConf(QRLSampleConf& conf) = 0;
  // Drops the sample configuration with that id.
  virtual int removeSampleConf(const QRLGUID& id) = 0;
};

}  // namespace QRL
