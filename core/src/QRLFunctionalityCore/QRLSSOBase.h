#pragma once
// Single sign-on configuration: the sign-on server and the service
// providers that trust it.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

struct QRLFC_EXPORT QRLSSOServerConfig {
  std::string text1012;
  std::string version;
  // An empty child 1856 when set.
  bool flag1856;

  QRLSSOServerConfig();
  QRLSSOServerConfig(const QRLSSOServerConfig&);
  QRLSSOServerConfig& operator=(const QRLSSOServerConfig&);
  ~QRLSSOServerConfig();

  // Requires 1012 and 1223 (an empty text passes); a missing one is
  // logged, without naming it, and fails (-1).
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSSOServerConfig& c) const;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 305; }
    static constexpr int getTypeID() noexcept { return 115; }
    int operator()(QRLMessageIterator& it, const QRLSSOServerConfig& c) const;
  };
};

struct QRLFC_EXPORT QRLSSOServiceProviderConfig {
  std::string name;
  // An empty child 1856 when set.
  bool flag1856;
  std::string text2137;
  std::string text2138;
  std::string text2139;
  // Optional; travels as Base64.
  std::string data2140;
  // Optional.
  std::string text2141;
  std::string text2142;
  std::string text2143;
  // Travels as Base64.
  std::string data2144;
  // Optional.
  std::string version;

  QRLSSOServiceProviderConfig();
  QRLSSOServiceProviderConfig(const QRLSSOServiceProviderConfig&);
  QRLSSOServiceProviderConfig& operator=(const QRLSSOServiceProviderConfig&);
  ~QRLSSOServiceProviderConfig();

  // Requires 1026, 2137, 2138, 2139, 2142, 2143 and 2144 (an empty text
  // passes); a missing one is logged, without naming it, and fails (-1).
  // Absent optional elements keep their fields.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLSSOServiceProviderConfig& c) const;
  };
  // Empty optional fields are left out.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 305; }
    static constexpr int getTypeID() noexcept { return 318; }
    int operator()(QRLMessageIterator& it, const QRLSSOServiceProviderConfig& c) const;
  };
};

// The sign-on service: the sign-on server and the service providers that
// trust it. Implemented by the agent's sign-on module. Every operation
// returns 0 on success and non-zero on failure; output arguments hold a
// result only after 0. Service providers are named by their name.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLSSOBase : public QRLFunctional {
 public:
  QRLSSOBase() = default;
  QRLSSOBase(const QRLSSOBase&) = default;
  QRLSSOBase& operator=(const QRLSSOBase&) = default;
  virtual ~QRLSSOBase();

  virtual int getServerConfig(QRLSSOServerConfig& config) = 0;
  virtual int setServerConfig(const QRLSSOServerConfig& config) = 0;
  virtual int getServiceProviders(std::vector<QRLSSOServiceProviderConfig>& providers) = 0;
  virtual int getServiceProvider(const std::string& name,
                                 QRLSSOServiceProviderConfig& provider) = 0;
  // Adds the provider, or replaces the one of the same name.
  virtual int setServiceProvider(const QRLSSOServiceProviderConfig& provider) = 0;
  virtual int removeServiceProvider(const std::string& name) = 0;
};

}  // namespace QRL
