#pragma once
// The profile service: the stored preferences of each user. Implemented by
// the agent's profile module.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLProfile.h>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. A filter is a profile that names
// the owner and, by the settings kinds it has set, the kinds concerned
// (none set: all of them).
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLUserProfileBase : public QRLFunctional {
 public:
  QRLUserProfileBase() = default;
  QRLUserProfileBase(const QRLUserProfileBase&) = default;
  QRLUserProfileBase& operator=(const QRLUserProfileBase&) = default;
  virtual ~QRLUserProfileBase();

  virtual int getProfile(const QRLProfile& filter, QRLProfile& profile) = 0;
  // Merges the settings profile has into the stored profile of its owner.
  virtual int setProfile(const QRLProfile& profile) = 0;
  virtual int removeProfile(const QRLProfile& filter) = 0;
};

}  // namespace QRL
