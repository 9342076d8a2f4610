#pragma once
// Configuration messages for tests: built node by node along element-id
// paths, and a fixture that leaves the process-wide local configuration as
// it found it (none).

#include <QRLFunctionalityCore/QRLConfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QRLTestMessage.h"

namespace qrltest {

// Well-known paths of the configuration message.
inline std::vector<int> ownIdPath() { return {1307, 1044, 1021, 1010}; }
inline std::vector<int> masterPath() { return {1307, 1875, 1021, 1680, 1010}; }

class ConfigMsg : public TestMessage {
 public:
  // Goes down the path from the root, creating what is missing.
  ConfigMsg& node(const std::vector<int>& path) {
    it().seekRoot();
    for (int id : path) {
      if (it().seek(id) != 0) {
        it().newChild(id);
      }
    }
    return *this;
  }
  // The nodes of the path, the last one holding the text.
  ConfigMsg& text(const std::vector<int>& path, const std::string& value) {
    node(path);
    it().putValue(value, 0);
    return *this;
  }
  ConfigMsg& id(const std::vector<int>& path, const QRL::QRLGUID& value) {
    return text(path, value.toString());
  }

  // Number of nodes with the path (the last step counted among its
  // siblings); 0 when a step before it is missing. Leaves the cursor on
  // the root.
  int count(const std::vector<int>& path) const {
    int n = 0;
    it().seekRoot();
    std::size_t i = 0;
    while (i + 1 < path.size() && it().seek(path[i]) == 0) {
      ++i;
    }
    if (i + 1 == path.size() && it().firstChild(path.back()) == 0) {
      n = 1;
      while (it().nextSibling(path.back()) == 0) {
        ++n;
      }
    }
    it().seekRoot();
    return n;
  }
};

// Ids that differ in both halves.
inline QRL::QRLEID testEID(std::int64_t n) {
  return QRL::QRLEID(QRL::QRLGUID(n * 0x100000001LL, (n << 40) | 7));
}

class LocalConfigTest : public ::testing::Test {
 protected:
  void TearDown() override { QRL::QRLConfiguration::setLocalConfig(nullptr); }

  // Sets a local configuration with the given own and master ids (a null
  // id leaves that part out).
  static void setLocal(const QRL::QRLEID& own, const QRL::QRLEID& master = QRL::QRLEID()) {
    ConfigMsg m;
    m.node({1307});
    if (own.isValid()) {
      m.id(ownIdPath(), own);
    }
    if (master.isValid()) {
      m.id(masterPath(), master);
    }
    QRL::QRLConfiguration::setLocalConfig(m.get());
  }
};

}  // namespace qrltest
