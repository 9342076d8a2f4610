#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLFunctionalityCore/QRLFileType.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "QRLTestMessage.h"

namespace {

using QRL::QRLFileFilter;
using QRL::QRLFileInfo;
using QRL::QRLFilePathReader;
using QRL::QRLFilerOptions;
using QRL::QRLFileType;
using QRL::QRLMessageIterator;
using QRL::QRLReaderFileTypeMask;
using QRL::QRLSecurityAttributes;
using QRL::QRLSecurityAttributesLin;
using QRL::QRLSecurityAttributesWin;
using QRL::QRLUserCredentials;
using QRL::QRLWriterFileTypeMask;
using qrltest::childIds;
using Msg = qrltest::TestMessage;
namespace fs = std::filesystem;

typedef std::vector<int> Ids;
typedef std::function<void(QRLMessageIterator&)> Build;

// The ids of the children of the node at child id of the root.
Ids idsInside(const QRLMessageIterator& it, int id) {
  if (it.seek(id) != 0) return Ids{-1};
  const Ids ids = childIds(it);
  it.seekUp();
  return ids;
}

// ---------------------------------------------------------------------------
// File-type mask

struct MaskCase {
  unsigned int mask;
  Ids written;
  unsigned int readBack;
};

TEST(FileTypeMask, WritesOneEmptyElementPerBitInTableOrderAndReadsThemBack) {
  const MaskCase cases[] = {
      {0xFFF, {1007, 1026, 1135, 1025, 1030, 1029, 1027, 1024, 1023, 1136, 1137, 1798}, 0xFFF},
      {0, {}, 0},
      {0x1000, {}, 0},
      {0xFFFFF000, {}, 0},
      {0x800 | 0x1, {1007, 1798}, 0x801},
      {0x400 | 0x20, {1026, 1027}, 0x420},
  };
  for (const MaskCase& c : cases) {
    Msg m;
    ASSERT_EQ(0, m.it().putObject(c.mask, QRLWriterFileTypeMask(), 1161));
    EXPECT_EQ(c.written, idsInside(m.it(), 1161)) << std::hex << c.mask;
    unsigned int mask = 0xDEAD;
    ASSERT_EQ(0, m.it().getObject(mask, QRLReaderFileTypeMask(), 1161));
    EXPECT_EQ(c.readBack, mask) << std::hex << c.mask;
  }
}

// ---------------------------------------------------------------------------
// QRLFileType

QRLFileType entryNamed(const std::string& name) {
  QRLFileType e;
  e.name = name;
  e.mask = QRLFileType::kName;
  return e;
}

QRLFileType fullEntry() {
  QRLFileType e = entryNamed(std::string("top\0bin", 7));
  e.type = 2;
  e.mode = 0755;
  e.user = "alice";
  e.uid = 1000;
  e.group = "staff";
  e.gid = 50;
  e.size = 5000000000LL;
  e.time1023 = 1700000000;
  e.value1136 = -3;
  e.text1137 = std::string("\x01\xff", 2);
  e.text1798 = "link";
  e.list1087 = {1, -2, 1LL << 40};
  e.mask = 0xFFF;
  e.children.push_back(boost::shared_ptr<QRLFileType>(new QRLFileType(entryNamed("a"))));
  e.children.push_back(boost::shared_ptr<QRLFileType>(new QRLFileType(entryNamed("b"))));
  e.children[1]->size = 7;
  e.children[1]->mask |= QRLFileType::kSize;
  return e;
}

void expectSameEntry(const QRLFileType& want, const QRLFileType& got) {
  EXPECT_EQ(want.name, got.name);
  EXPECT_EQ(want.mask, got.mask);
  EXPECT_EQ(want.list1087, got.list1087);
  const unsigned int m = want.mask;
  if (m & QRLFileType::kType) {
    EXPECT_EQ(want.type, got.type);
  }
  if (m & QRLFileType::kMode) {
    EXPECT_EQ(want.mode, got.mode);
  }
  if (m & QRLFileType::kUser) {
    EXPECT_EQ(want.user, got.user);
  }
  if (m & QRLFileType::kUid) {
    EXPECT_EQ(want.uid, got.uid);
  }
  if (m & QRLFileType::kGroup) {
    EXPECT_EQ(want.group, got.group);
  }
  if (m & QRLFileType::kGid) {
    EXPECT_EQ(want.gid, got.gid);
  }
  if (m & QRLFileType::kSize) {
    EXPECT_EQ(want.size, got.size);
  }
  if (m & QRLFileType::kTime1023) {
    EXPECT_EQ(want.time1023, got.time1023);
  }
  if (m & QRLFileType::kValue1136) {
    EXPECT_EQ(want.value1136, got.value1136);
  }
  if (m & QRLFileType::kText1137) {
    EXPECT_EQ(want.text1137, got.text1137);
  }
  if (m & QRLFileType::kText1798) {
    EXPECT_EQ(want.text1798, got.text1798);
  }
  ASSERT_EQ(want.children.size(), got.children.size());
  for (std::size_t i = 0; i < want.children.size(); ++i) {
    expectSameEntry(*want.children[i], *got.children[i]);
  }
}

TEST(FileType, RoundTripKeepsEveryFieldAndTheChildrenInOrder) {
  const QRLFileType e = fullEntry();
  Msg m;
  ASSERT_EQ(0, m.it().putObject(e, 1161));
  EXPECT_EQ((Ids{1026, 1161, 1161, 1007, 1135, 1025, 1029, 1030, 1027, 1136, 1137, 1798, 1024, 1023,
                 1087, 1087, 1087}),
            idsInside(m.it(), 1161));
  QRLFileType back;
  ASSERT_EQ(0, m.it().getObject(back, 1161));
  expectSameEntry(e, back);
}

TEST(FileType, WritesOnlyTheFieldsWhoseBitIsSet) {
  struct Case {
    unsigned int mask;
    Ids written;
  };
  const Case cases[] = {
      {QRLFileType::kName, {1026, 1161, 1161, 1087, 1087, 1087}},
      {QRLFileType::kSize, {1026, 1161, 1161, 1024, 1087, 1087, 1087}},
      {QRLFileType::kUid | QRLFileType::kGroup, {1026, 1161, 1161, 1029, 1030, 1087, 1087, 1087}},
      {0, {1026, 1161, 1161, 1087, 1087, 1087}},
  };
  for (const Case& c : cases) {
    QRLFileType e = fullEntry();
    e.mask = c.mask;
    Msg m;
    ASSERT_EQ(0, m.it().putObject(e, 1161));
    EXPECT_EQ(c.written, idsInside(m.it(), 1161)) << std::hex << c.mask;
  }
}

TEST(FileType, NodeWithOnlyANameReadsAsNameAlone) {
  Msg m;
  m.it().newChild(1161);
  m.it().putValueBase64("n", 1026);
  m.it().seekUp();
  QRLFileType e;
  e.mask = 0xFFF;
  ASSERT_EQ(0, m.it().getObject(e, 1161));
  EXPECT_EQ(QRLFileType::kName, e.mask);
  EXPECT_TRUE(e.children.empty());
  EXPECT_TRUE(e.list1087.empty());

  Msg out;
  ASSERT_EQ(0, out.it().putObject(e, 1161));
  EXPECT_EQ(Ids{1026}, idsInside(out.it(), 1161));
}

TEST(FileType, ReadFailsWithoutNameOrOnAChildWithoutNameAndLeavesTheCursorOnTheNode) {
  Msg m;
  m.it().newChild(1161);
  m.it().putValueBase64("top", 1026);
  m.it().newChild(1161);
  m.it().putValueBase64("a", 1026);
  m.it().seekUp();
  m.it().newChild(1161);  // no name
  m.it().putValue(1, 1007);
  m.it().seekUp();
  m.it().seekUp();

  QRLFileType e;
  EXPECT_EQ(-1, m.it().getObject(e, 1161));
  ASSERT_EQ(1u, e.children.size());
  EXPECT_EQ("a", e.children[0]->name);
  EXPECT_EQ(Ids{1161}, childIds(m.it())) << "the cursor came back to the root";

  Msg empty;
  empty.it().newChild(1161);
  empty.it().putValue(1, 1007);
  empty.it().seekUp();
  EXPECT_EQ(-1, empty.it().getObject(e, 1161));
}

TEST(FileType, NullChildFailsTheWriterAfterWhatCameBefore) {
  QRLFileType e = fullEntry();
  e.children.insert(e.children.begin() + 1, boost::shared_ptr<QRLFileType>());
  Msg m;
  EXPECT_NE(0, m.it().putObject(e, 1161));
  EXPECT_EQ((Ids{1026, 1161}), idsInside(m.it(), 1161));
  EXPECT_EQ(Ids{1161}, childIds(m.it()));
}

// A chain of entries `levels` deep in the message, each named.
void buildChain(QRLMessageIterator& it, int levels) {
  for (int i = 0; i < levels; ++i) {
    it.newChild(1161);
    it.putValueBase64("d" + std::to_string(i), 1026);
  }
  for (int i = 0; i < levels; ++i) it.seekUp();
}

// A chain of entries in memory; taken apart level by level afterwards, so
// that freeing it does not recurse as deep as it is.
struct MemoryChain {
  boost::shared_ptr<QRLFileType> top;

  explicit MemoryChain(int levels) : top(new QRLFileType(entryNamed("d0"))) {
    QRLFileType* at = top.get();
    for (int i = 1; i < levels; ++i) {
      at->children.push_back(boost::shared_ptr<QRLFileType>(new QRLFileType(entryNamed("d"))));
      at = at->children.back().get();
    }
  }
  ~MemoryChain() {
    boost::shared_ptr<QRLFileType> at = top;
    top.reset();
    while (at && !at->children.empty()) {
      boost::shared_ptr<QRLFileType> next = at->children[0];
      at->children.clear();
      at = next;
    }
  }
};

TEST(FileType, NestingIsReadAndWrittenTo256LevelsAndRefusedBeyond) {
  struct Case {
    int levels;
    int result;
  };
  // The message holds at most 1024 levels; the writer is also given far
  // more in memory.
  const Case reads[] = {{256, 0}, {257, -1}, {1000, -1}};
  for (const Case& c : reads) {
    Msg m;
    buildChain(m.it(), c.levels);
    QRLFileType e;
    EXPECT_EQ(c.result, m.it().getObject(e, 1161)) << c.levels;
    EXPECT_EQ(Ids{1161}, childIds(m.it())) << c.levels;
  }
  const Case writes[] = {{256, 0}, {257, -1}, {10000, -1}};
  for (const Case& c : writes) {
    MemoryChain chain(c.levels);
    Msg m;
    EXPECT_EQ(c.result, m.it().putObject(*chain.top, 1161)) << c.levels;
    EXPECT_EQ(Ids{1161}, childIds(m.it())) << c.levels;
  }
}

// ---------------------------------------------------------------------------
// QRLFileFilter

struct FilterCase {
  const char* what;
  Build build;
  unsigned int mask;
};

TEST(FileFilter, OwnerAndGroupTakeOneFormEachAndRangesNeedBothEnds) {
  const FilterCase cases[] = {
      {"owner name beats owner id",
       [](QRLMessageIterator& it) {
         it.putValue("bob", 1025);
         it.putValue(5, 1030);
       },
       QRLFileFilter::kUser},
      {"owner id beats a range",
       [](QRLMessageIterator& it) {
         it.putValue(5, 1030);
         it.putValue(1, 1142);
         it.putValue(9, 1143);
       },
       QRLFileFilter::kUid},
      {"an owner range with both ends",
       [](QRLMessageIterator& it) {
         it.putValue(1, 1142);
         it.putValue(9, 1143);
       },
       QRLFileFilter::kUidRange},
      {"an owner range without its last end is no criterion",
       [](QRLMessageIterator& it) { it.putValue(1, 1142); }, 0},
      {"group name beats group id",
       [](QRLMessageIterator& it) {
         it.putValue("staff", 1029);
         it.putValue(5, 1027);
       },
       QRLFileFilter::kGroup},
      {"a group range without its first end is no criterion",
       [](QRLMessageIterator& it) { it.putValue(9, 1145); }, 0},
      {"the two 64-bit values keep their own bits",
       [](QRLMessageIterator& it) { it.putValueLongLong(11, 1148); }, QRLFileFilter::kValue1148},
  };
  for (const FilterCase& c : cases) {
    Msg m;
    m.it().newChild(1160);
    c.build(m.it());
    m.it().seekUp();
    QRLFileFilter f;
    f.mask = 0xFFFF;
    ASSERT_EQ(0, m.it().getObject(f, 1160)) << c.what;
    EXPECT_EQ(c.mask, f.mask) << c.what;
  }
}

TEST(FileFilter, RoundTripsEveryCriterionWithTheRightIds) {
  QRLFileFilter f;
  f.name = std::string("a\0*", 3);
  f.type = 1;
  f.text1150 = "x";
  f.time1146 = 100;
  f.time1147 = 200;
  f.value1148 = 11;
  f.value1149 = 22;
  f.uidFirst = 10;
  f.uidLast = 20;
  f.gid = 7;
  f.mask = 0x1FFF & ~(QRLFileFilter::kUser | QRLFileFilter::kUid | QRLFileFilter::kGroup |
                      QRLFileFilter::kGidRange);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(f, 1160));
  EXPECT_EQ((Ids{1026, 1007, 1150, 1146, 1147, 1148, 1149, 1142, 1143, 1027}),
            idsInside(m.it(), 1160));
  std::int64_t v1148 = 0;
  ASSERT_EQ(0, m.it().seek(1160));
  ASSERT_EQ(0, m.it().getValueLongLong(v1148, 1148));
  EXPECT_EQ(11, v1148) << "1148 carries value1148";
  m.it().seekUp();

  QRLFileFilter back;
  ASSERT_EQ(0, m.it().getObject(back, 1160));
  EXPECT_EQ(f.mask, back.mask);
  EXPECT_EQ(f.name, back.name);
  EXPECT_EQ(f.text1150, back.text1150);
  EXPECT_EQ(f.time1146, back.time1146);
  EXPECT_EQ(f.time1147, back.time1147);
  EXPECT_EQ(f.value1148, back.value1148);
  EXPECT_EQ(f.value1149, back.value1149);
  EXPECT_EQ(f.uidFirst, back.uidFirst);
  EXPECT_EQ(f.uidLast, back.uidLast);
  EXPECT_EQ(f.gid, back.gid);
}

// ---------------------------------------------------------------------------
// QRLFilerOptions and QRLSecurityAttributes

TEST(FilerOptions, EachBitHasItsElementAnd0x20WinsTheSharedOne) {
  struct Case {
    unsigned int flags;
    Ids written;
    Ids inside1138;
    unsigned int readBack;
  };
  const Case cases[] = {
      {0x30, {1138}, {1139}, 0x20},
      {0x10, {1138}, {}, 0x10},
      {0xC7, {1152, 1151, 1140, 1170, 1174}, {-1}, 0xC7},
      {0x8 | 0x100, {}, {-1}, 0},
  };
  for (const Case& c : cases) {
    Msg m;
    ASSERT_EQ(0, m.it().putObject(QRLFilerOptions(c.flags), 1153));
    EXPECT_EQ(c.written, idsInside(m.it(), 1153)) << std::hex << c.flags;
    ASSERT_EQ(0, m.it().seek(1153));
    EXPECT_EQ(c.inside1138, idsInside(m.it(), 1138)) << std::hex << c.flags;
    m.it().seekUp();
    QRLFilerOptions back(0xFF);
    ASSERT_EQ(0, m.it().getObject(back, 1153));
    EXPECT_EQ(c.readBack, back.flags) << std::hex << c.flags;
  }
}

TEST(SecurityAttributes, DefaultsTo0777AndAMissingModeKeepsTheOldOne) {
  EXPECT_EQ(0777, QRLSecurityAttributes().mode);
  EXPECT_EQ(0777, QRLSecurityAttributesLin().mode);
  EXPECT_EQ(0777, QRLSecurityAttributesWin().mode);

  Msg m;
  ASSERT_EQ(0, m.it().putObject(QRLSecurityAttributesLin(0640), 1155));
  QRLSecurityAttributes back;
  ASSERT_EQ(0, m.it().getObject(back, 1155));
  EXPECT_EQ(0640, back.mode);

  // The iterator's own code comes through.
  Msg empty;
  qrltest::CodedIterator coded(empty.get());
  QRLSecurityAttributes kept(0600);
  EXPECT_EQ(qrltest::CodedIterator::kCode, QRLSecurityAttributes::Reader()(coded, kept));
  EXPECT_EQ(0600, kept.mode);
}

// ---------------------------------------------------------------------------
// QRLUserCredentials

struct CredentialsCase {
  const char* what;
  Build build;
  std::string user;
  int uid;
  std::vector<std::string> groups;
  std::vector<int> gids;
};

TEST(UserCredentials, ReadsNamesBeforeIdsAndGroupIdsInBothShapes) {
  const CredentialsCase cases[] = {
      {"a user name beats the id",
       [](QRLMessageIterator& it) {
         it.putValue("bob", 1025);
         it.putValue(5, 1030);
       },
       "bob",
       -1,
       {},
       {}},
      {"group ids each in a 1030 inside their 1027",
       [](QRLMessageIterator& it) {
         it.newChild(1027);
         it.putValue(10, 1030);
         it.seekUp();
         it.newChild(1027);
         it.putValue(20, 1030);
         it.seekUp();
       },
       "",
       -1,
       {},
       {10, 20}},
      {"a 1027 with neither shape ends the ids",
       [](QRLMessageIterator& it) {
         it.newChild(1027);
         it.putValue(10, 1030);
         it.seekUp();
         it.putValue(30, 1027);
         it.putChild(1027);
         it.putValue(40, 1027);
       },
       "",
       -1,
       {},
       {10, 30}},
      {"group names beat group ids",
       [](QRLMessageIterator& it) {
         it.putValue("staff", 1029);
         it.putValue(10, 1027);
       },
       "",
       -1,
       {"staff"},
       {}},
  };
  for (const CredentialsCase& c : cases) {
    Msg m;
    m.it().newChild(1175);
    c.build(m.it());
    m.it().seekUp();
    QRLUserCredentials creds;
    ASSERT_EQ(0, m.it().getObject(creds, 1175)) << c.what;
    EXPECT_EQ(c.user, creds.user) << c.what;
    EXPECT_EQ(c.uid, creds.uid) << c.what;
    EXPECT_EQ(c.groups, creds.groups) << c.what;
    EXPECT_EQ(c.gids, creds.gids) << c.what;
  }
}

TEST(UserCredentials, WritersOwnOutputReadsBackWithItsIds) {
  QRLUserCredentials c;
  c.uid = 1000;
  c.gids = {10, 20};
  c.value1176 = 3;
  Msg m;
  ASSERT_EQ(0, m.it().putObject(c, 1175));
  EXPECT_EQ((Ids{1030, 1027, 1027, 1176}), idsInside(m.it(), 1175));
  QRLUserCredentials back;
  ASSERT_EQ(0, m.it().getObject(back, 1175));
  EXPECT_EQ(1000, back.uid);
  EXPECT_EQ((std::vector<int>{10, 20}), back.gids);
  EXPECT_EQ(3, back.value1176);
}

TEST(UserCredentials, WritesNamesInsteadOfIdsAndADefaultRecordNamesNobody) {
  const QRLUserCredentials none;
  EXPECT_EQ(-1, none.uid);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(none, 1175));
  EXPECT_EQ(Ids{1176}, idsInside(m.it(), 1175));

  QRLUserCredentials named;
  named.user = "bob";
  named.uid = 5;
  named.groups = {"staff", "wheel"};
  named.gids = {10};
  Msg n;
  ASSERT_EQ(0, n.it().putObject(named, 1175));
  EXPECT_EQ((Ids{1025, 1029, 1029, 1176}), idsInside(n.it(), 1175));
}

// ---------------------------------------------------------------------------
// QRLFileInfo

TEST(FileInfo, RoundTripsAndOnlyThePathIsRequired) {
  QRLFileInfo info("/a/b", 1000, 100);
  info.data = std::string("\0\1\2", 3);
  Msg m;
  ASSERT_EQ(0, m.it().putObject(info, 1157));
  EXPECT_EQ((Ids{1328, 1156, 1087, 1024}), idsInside(m.it(), 1157));
  QRLFileInfo back;
  EXPECT_EQ(-1, back.size);
  EXPECT_EQ(-2, back.offset);
  ASSERT_EQ(0, m.it().getObject(back, 1157));
  EXPECT_EQ(info.path, back.path);
  EXPECT_EQ(info.size, back.size);
  EXPECT_EQ(info.offset, back.offset);
  EXPECT_EQ(info.data, back.data);
  EXPECT_EQ("/a/b", back.getSrc());
  EXPECT_EQ("/a/b", back.getDst());

  Msg pathless;
  pathless.it().newChild(1157);
  pathless.it().putValueLongLong(5, 1024);
  pathless.it().seekUp();
  QRLFileInfo partial;
  EXPECT_EQ(-1, pathless.it().getObject(partial, 1157));
  EXPECT_EQ(5, partial.size);

  Msg empty;
  ASSERT_EQ(0, empty.it().putObject(QRLFileInfo(), 1157));
  EXPECT_EQ((Ids{1156, 1087, 1024}), idsInside(empty.it(), 1157));
}

// ---------------------------------------------------------------------------
// QRLFilePathReader

// A scratch folder as instance root for each case; the previous root comes
// back afterwards.
class FilePathReader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qrl-paths-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
    scratch_ = tmpl;
    previousRoot_ = QRL::instanceRoot();
  }
  void TearDown() override {
    QRL::setInstanceRoot(previousRoot_);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  std::string scratch_;
  std::string previousRoot_;
};

struct PathCase {
  const char* session;  // null: none
  const char* origin;   // null: none
  std::string input;
  int result;
  const char* folderOf;  // success with the marker: the client whose folder starts the path
  std::string rest;      // what follows the folder
};

TEST_F(FilePathReader, ExpandsTheMarkerIntoTheSendersFolderAndNeverLeavesIt) {
  const std::string marked = "$SESSION$/a";
  const PathCase cases[] = {
      {"c1", nullptr, "$SESSION$", 0, "c1", ""},
      {"c1", nullptr, "$SESSION$/a.bin", 0, "c1", "/a.bin"},
      {"c1", nullptr, "$SESSION$/a/..b/.c", 0, "c1", "/a/..b/.c"},
      {"c1", "c2", marked, 0, "c1", "/a"},
      {nullptr, "c2", marked, 0, "c2", "/a"},
      {"", "c2", marked, 0, "c2", "/a"},
      // Unchanged: no marker at the very start.
      {"c1", nullptr, "$session$/a", 0, nullptr, ""},
      {"c1", nullptr, "x$SESSION$", 0, nullptr, ""},
      {"c1", nullptr, "/etc/x", 0, nullptr, ""},
      {"../x", nullptr, "/etc/x", 0, nullptr, ""},
      // Refused rests.
      {"c1", nullptr, "$SESSION$/../b", -1, nullptr, ""},
      {"c1", nullptr, "$SESSION$/a/../../b", -1, nullptr, ""},
      {"c1", nullptr, "$SESSION$/a/..", -1, nullptr, ""},
      {"c1", nullptr, "$SESSION$/a\\..\\..\\b", -1, nullptr, ""},
      {"c1", nullptr, "$SESSION$abc", -1, nullptr, ""},
      {"c1", nullptr, "$SESSION$\\a", -1, nullptr, ""},
      {"c1", nullptr, std::string("$SESSION$/a\0b", 13), -1, nullptr, ""},
      // Refused senders.
      {nullptr, nullptr, marked, -1, nullptr, ""},
      {"", "", marked, -1, nullptr, ""},
      {"../x", nullptr, marked, -1, nullptr, ""},
      {"a/b", nullptr, marked, -1, nullptr, ""},
      {"..", nullptr, marked, -1, nullptr, ""},
      {".", nullptr, marked, -1, nullptr, ""},
      {nullptr, "c 2", marked, -1, nullptr, ""},
  };
  int index = 0;
  for (const PathCase& c : cases) {
    const std::string root = scratch_ + "/r" + std::to_string(index++);
    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    QRL::setInstanceRoot(root);
    Msg m;
    if (c.session) m.get()->setSession(c.session);
    if (c.origin) m.get()->setOrigin(c.origin);
    m.it().putValueBase64(c.input, 1156);

    std::string path;
    const int result = m.it().getObject(path, QRLFilePathReader(), 1156);
    const std::string what = "session " + std::string(c.session ? c.session : "-") + ", origin " +
                             (c.origin ? c.origin : "-") + ", path " + c.input;
    EXPECT_EQ(c.result, result) << what;
    if (c.folderOf) {
      const std::string folder = root + "/clients/" + c.folderOf + "/uploads";
      EXPECT_EQ(folder + c.rest, path) << what;
      EXPECT_TRUE(fs::is_directory(folder)) << what;
    } else {
      EXPECT_EQ(c.input, path) << what;
      EXPECT_FALSE(fs::exists(root + "/clients")) << what << ": nothing is created";
    }
  }
}

TEST_F(FilePathReader, AnUnreadableValueFailsAndKeepsThePath) {
  QRL::setInstanceRoot(scratch_);
  Msg m;
  m.get()->setSession("c1");
  m.it().putValue("$SESSION$/not base64!", 1156);
  std::string path = "kept";
  EXPECT_EQ(-1, m.it().getObject(path, QRLFilePathReader(), 1156));
  EXPECT_EQ("kept", path);
  EXPECT_EQ(-1, m.it().getObject(path, QRLFilePathReader(), 1150)) << "a missing child";
}

TEST_F(FilePathReader, AFolderThatCannotBeMadeFailsTheRead) {
  // The clients folder is a file: no upload folder can be had.
  QRL::setInstanceRoot(scratch_);
  std::FILE* f = std::fopen((scratch_ + "/clients").c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  Msg m;
  m.get()->setSession("c1");
  m.it().putValueBase64("$SESSION$/a", 1156);
  std::string path;
  EXPECT_EQ(-1, m.it().getObject(path, QRLFilePathReader(), 1156));
  EXPECT_EQ("$SESSION$/a", path);
}

}  // namespace
