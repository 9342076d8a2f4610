#pragma once
// The record-level operations of environments and of the environment
// factory, for the code that stores environments (the cache logic) and for
// the library's tests. Not installed: modules see only the public interface.

#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvFactory.h>

#include <boost/shared_ptr.hpp>
#include <cstdint>

namespace QRL {

struct QRLEnvAccess {
  // Synchronises env, then gives its record's address and length; -1 when
  // the record cannot be rebuilt.
  static int getBuffer(const QRLEnv& env, const void** buffer, std::uint64_t* length,
                       const void* hint = nullptr) {
    return env.getBuffer(buffer, length, hint);
  }
  // The record as it is, without synchronising.
  static const boost::shared_ptr<QRLEnvCoreBasic>& getCoreBasic(const QRLEnv& env) {
    return env.getCoreBasic();
  }
  // The maintainer's flags: whether each view counts as edited.
  static bool configDirty(const QRLEnv& env) { return env.m_maintainer.configDirty; }
  static bool virtualConfigDirty(const QRLEnv& env) { return env.m_maintainer.virtualConfigDirty; }
  static boost::shared_ptr<QRLEnv> createEnv(const QRLEnvFactory& factory,
                                             const boost::shared_ptr<QRLEnvCoreBasic>& record) {
    return factory.createEnv(record);
  }
  static boost::shared_ptr<QRLVEnvConfig> createVEnvConfig(
      const QRLEnvFactory& factory, const boost::shared_ptr<QRLEnvCoreBasic>& record) {
    return factory.createVEnvConfig(record);
  }
};

}  // namespace QRL
