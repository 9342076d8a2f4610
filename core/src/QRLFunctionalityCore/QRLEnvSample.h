#pragma once
// Samples: version keys compared without regard to case, lists of file
// names, sample environments and sample configurations. Plain values; no
// locks, no log lines.

#include <QRLFunctionalityCore/QRLEnvConfig.h>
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

}  // namespace QRL
