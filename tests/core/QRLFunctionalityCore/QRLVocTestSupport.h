#pragma once
// Vocabularies for tests: items written node by node, whole vocabulary
// messages, map items, walks collected as lists of names, and a scratch
// folder that is also the instance root.

#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLVoc.h>
#include <QRLMessage/QRLMsg.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QRLTestMessage.h"
#include "QRLWireIds.h"

namespace qrltest {

constexpr int kCategory = 1264;
using wire::kParameter;
constexpr int kVocabulary = 1871;

// One category or parameter: its name, the categories it lists, and for a
// parameter an optional "value_type", node value and version text (1307).
struct VocItem {
  int element;
  std::string id;
  std::vector<std::string> categories;
  int valueType = -1;  // -1: none
  const char* value = nullptr;
  const char* versionText = nullptr;
};

inline VocItem category(const std::string& id, std::vector<std::string> in = {}) {
  return VocItem{kCategory, id, std::move(in)};
}
inline VocItem parameter(const std::string& id, std::vector<std::string> in = {},
                         int valueType = -1) {
  return VocItem{kParameter, id, std::move(in), valueType};
}
// The parameter "vocversion" with its text.
inline VocItem version(const char* text) {
  VocItem v = parameter("vocversion");
  v.versionText = text;
  return v;
}

// Appends the items under the cursor's node; the cursor stays there.
inline void writeItems(QRL::QRLMessageIterator& it, const std::vector<VocItem>& items) {
  for (const VocItem& item : items) {
    ASSERT_EQ(0, it.newChild(item.element));
    ASSERT_EQ(0, it.putValue(item.id, 1010));
    for (const std::string& c : item.categories) {
      ASSERT_EQ(0, it.putValue(c, kCategory));
    }
    if (item.versionText != nullptr) {
      ASSERT_EQ(0, it.putValue(item.versionText, 1307));
    }
    if (item.valueType >= 0) {
      ASSERT_EQ(0, it.newChild("value_type"));
      ASSERT_EQ(0, it.putValue(item.valueType, 0));
      ASSERT_EQ(0, it.seekUp());
    }
    if (item.value != nullptr) {
      ASSERT_EQ(0, it.putValue(item.value, 0));
    }
    ASSERT_EQ(0, it.seekUp());
  }
}

// A message holding the items under 1307/1044.
inline QRL::QRLMessage* vocabularyMessage(const std::vector<VocItem>& items) {
  QRL::QRLMessage* msg = QRL::QRLMsgFactory::createNew();
  std::unique_ptr<QRL::QRLMessageIterator> it(msg->newIterator());
  EXPECT_EQ(0, it->newChild(1307));
  EXPECT_EQ(0, it->newChild(1044));
  writeItems(*it, items);
  return msg;
}

// A prototype over such a message.
inline boost::intrusive_ptr<QRL::QRLVocPrototype> prototype(const std::vector<VocItem>& items) {
  return boost::intrusive_ptr<QRL::QRLVocPrototype>(
      new QRL::QRLVocPrototype(vocabularyMessage(items)));
}

// Appends a map item named name (no 1026 when name is null) with the
// items, and a "vocversion" parameter when ver is not null.
inline void addMapItem(QRL::QRLMessage* map, const char* name, const char* ver,
                       const std::vector<VocItem>& items) {
  std::unique_ptr<QRL::QRLMessageIterator> it(map->newIterator());
  ASSERT_EQ(0, it->newChild(kVocabulary));
  if (name != nullptr) {
    ASSERT_EQ(0, it->putValue(name, 1026));
  }
  if (ver != nullptr) writeItems(*it, {version(ver)});
  writeItems(*it, items);
}

// The names of the items a walk visits, first() once and next() until it
// fails; next() must fail again after that.
inline std::vector<std::string> walk(const QRL::QRLVocIterator& it,
                                     const std::function<int()>& first,
                                     const std::function<int()>& next) {
  std::vector<std::string> ids;
  for (int rc = first(); rc == 0; rc = next()) {
    std::string id;
    EXPECT_EQ(0, it.getID(id));
    ids.push_back(id);
  }
  EXPECT_EQ(-1, next()) << "a walk past its end must stay at the end";
  return ids;
}

// A scratch folder under the test temp folder with an etc/ inside, made the
// instance root while it lives.
class ScratchRoot {
 public:
  ScratchRoot() : m_previousRoot(QRL::instanceRoot()) {
    std::string pattern = ::testing::TempDir() + "qrlvoc-XXXXXX";
    if (mkdtemp(&pattern[0]) != nullptr) m_dir = pattern;
    EXPECT_FALSE(m_dir.empty());
    EXPECT_EQ(0, mkdir(etc().c_str(), 0700));
    QRL::setInstanceRoot(m_dir);
  }
  ~ScratchRoot() {
    for (const std::string& f : m_files) std::remove(f.c_str());
    std::remove(vocabularyFile().c_str());
    rmdir(etc().c_str());
    rmdir(m_dir.c_str());
    QRL::setInstanceRoot(m_previousRoot);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  std::string etc() const { return m_dir + "/etc"; }
  std::string vocabularyFile() const { return etc() + "/qragent.voc.windows"; }
  // A file in the folder, removed with it.
  std::string file(const std::string& name) {
    m_files.push_back(m_dir + "/" + name);
    return m_files.back();
  }
  // Writes the text form of a vocabulary of these items to path.
  static void save(const std::string& path, const std::vector<VocItem>& items) {
    MessagePtr msg(vocabularyMessage(items));
    ASSERT_EQ(0, msg->toTextFile(path));
  }

 private:
  std::string m_previousRoot;
  std::string m_dir;
  std::vector<std::string> m_files;
};

}  // namespace qrltest
