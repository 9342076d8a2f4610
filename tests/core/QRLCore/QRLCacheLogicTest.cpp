#include "QRLCacheTestSupport.h"

namespace QRL {
namespace cachetest {
namespace {

// initialize's result, which createInstance keeps to itself.
class Probe : public Cache {
 public:
  explicit Probe(const std::string& path, std::uint64_t maxRecord = kMaxRecord)
      : Cache(path, maxRecord, kMaxLists, kMaxFile) {}
  using Cache::initialize;
};
int initializeResult(const std::string& path, bool invalidate) {
  boost::intrusive_ptr<Probe> p(new Probe(path));
  return p->initialize(true, invalidate);
}

class CacheLogic : public CacheTest {};

TEST_F(CacheLogic, NewFileHasTheFixedLayout) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->isAccessible());
  EXPECT_EQ(c->getID(), path_);
  const std::vector<unsigned char> f = readFile(path_);
  const std::uint64_t page = QRLMemoryMappedFile::getMemoryPageSize();
  ASSERT_EQ(f.size(), (2169 / page + 1) * page);
  if (page == 4096) {
    EXPECT_EQ(get<std::uint64_t>(f, 16), 144u);
    EXPECT_EQ(get<std::uint64_t>(f, 24), 4096u);
    EXPECT_EQ(get<std::int64_t>(f, 40), 4008);  // the snapshot's payload at 4048
  }
  EXPECT_EQ(get<std::uint64_t>(f, 32), 80u);
  EXPECT_EQ(get<std::uint64_t>(f, 8), 1u);
  const unsigned char signature[] = {0x03, 0xFE, 0xCE, 0xCA};
  EXPECT_EQ(std::memcmp(f.data() + 49, signature, 4), 0);
  EXPECT_EQ(get<std::int32_t>(f, 53), 77);
  EXPECT_EQ(get<std::int32_t>(f, 57), 16);
  EXPECT_EQ(get<std::int32_t>(f, 61), 225);
  EXPECT_EQ(get<std::int32_t>(f, 65), 112);
  EXPECT_EQ(get<std::int32_t>(f, 69), 1);
  EXPECT_EQ(get<std::int32_t>(f, 73), 1);
  EXPECT_EQ(f[48], 0);  // no change in progress
  const std::uint64_t snap = targetOf(f, 40);
  EXPECT_EQ(get<std::int32_t>(f, snap), 1);  // the header's reference
  EXPECT_EQ(get<std::uint64_t>(f, snap + 4), 0u);
  EXPECT_EQ(get<std::uint64_t>(f, snap + 12), 1u);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(c->getAchiveableSize(), 144u);
  EXPECT_EQ(c->getTotalAllocatedSize(), 144u);
  EXPECT_EQ(checkFile(f).error, "");

  // A second opener validates and changes nothing.
  EXPECT_EQ(initializeResult(path_, true), 0);
  EXPECT_EQ(readFile(path_), f);
}

// Each field patched in a valid file: the code, then what each way of
// opening does with the file.
TEST_F(CacheLogic, ValidationTable) {
  struct Row {
    const char* what;
    std::uint64_t offset;
    std::int32_t value;
    std::uint64_t offset2;  // a second patch (0: none)
    std::int32_t value2;
    int code;
  };
  const Row rows[] = {
      {"valid 0 before any other test", 73, 0, 53, 76, -14},
      {"header size", 53, 76, 0, 0, -11},
      {"key size", 57, 8, 0, 0, -13},
      {"signature", 49, 0x12345678, 0, 0, -12},
      {"layout constant", 61, 224, 0, 0, -15},
      {"value size", 65, 120, 0, 0, -16},
      {"second layout constant is not checked", 69, 7, 0, 0, 0},
      {"update marker set by a holder that died", 48, 1, 0, 0, -14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(path_);
    ASSERT_TRUE(open(path_));
    if (row.offset == 48) {
      patch<unsigned char>(path_, 48, 1);
    } else {
      patch(path_, row.offset, row.value);
    }
    if (row.offset2 != 0) patch(path_, row.offset2, row.value2);
    const std::vector<unsigned char> before = readFile(path_);

    EXPECT_EQ(initializeResult(path_, false), row.code);
    EXPECT_EQ(readFile(path_), before);
    EXPECT_EQ(open(path_, true).get() != nullptr, row.code == 0);
    EXPECT_EQ(readFile(path_), before) << "attach only changes no byte";

    CachePtr c = open(path_);
    if (row.code == -15 || row.code == -16) {
      EXPECT_FALSE(c);
      EXPECT_EQ(readFile(path_), before) << "another layout is left alone";
    } else {
      ASSERT_TRUE(c);
      const std::vector<unsigned char> after = readFile(path_);
      EXPECT_EQ(get<std::int32_t>(after, 73), 1);
      EXPECT_EQ(after[48], 0);
      EXPECT_EQ(get<std::int32_t>(after, 53), 77);
      EXPECT_EQ(checkFile(after).error, "");
    }
  }
}

// Only a valid flag of 0 retires the file, while it is in use as at
// opening: a flag damaged to another value leaves the file usable.
TEST_F(CacheLogic, ValidFlagNeitherZeroNorOneKeepsTheFileInUse) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  patch<std::int32_t>(path_, 73, 0x101);
  EXPECT_EQ(c->insert(key(2), source(2)), 0);
  EXPECT_TRUE(c->isAccessible());
  CachePtr other = open(path_);
  ASSERT_TRUE(other);
  EXPECT_TRUE(sameImage(other->getCopy(key(1)).get(), image(1)));
  EXPECT_EQ(other->remove(key(2)), 0);
}

// Structural damage found when opening: -14, and the open path recovers.
TEST_F(CacheLogic, DamagedStructureIsRefusedAndRecreated) {
  struct Row {
    const char* what;
    void (*damage)(std::vector<unsigned char>&);
    int code;
  };
  const Row rows[] = {
      {"end 2^50", [](std::vector<unsigned char>& f) { put<std::uint64_t>(f, 24, 1ull << 50); },
       -14},
      {"end beyond the file",
       [](std::vector<unsigned char>& f) { put<std::uint64_t>(f, 24, f.size() + 4096); }, -14},
      {"snapshot outside the region",
       [](std::vector<unsigned char>& f) { put<std::int64_t>(f, 40, 1 << 20); }, -14},
      {"no snapshot", [](std::vector<unsigned char>& f) { put<std::int64_t>(f, 40, 1); }, -8},
      {"slot pointer outside",
       [](std::vector<unsigned char>& f) {
         const std::uint64_t s = targetOf(f, 40);
         put<std::int64_t>(f, s + 20 + 16, -1000000);
       },
       -14},
      {"record longer than its block",
       [](std::vector<unsigned char>& f) {
         const std::uint64_t r = targetOf(f, targetOf(f, 40) + 20 + 16);
         put<std::uint64_t>(f, r + 88, 5000);
       },
       -14},
      {"free-list cycle",
       [](std::vector<unsigned char>& f) {
         const std::uint64_t first = targetOf(f, 0);
         put<std::int64_t>(f, first, 0);  // the free block links to itself
       },
       -14},
      {"block of size 0",
       [](std::vector<unsigned char>& f) { put<std::uint64_t>(f, targetOf(f, 0) + 8, 0); }, -14},
      {"snapshot count 0",
       [](std::vector<unsigned char>& f) { put<std::int32_t>(f, targetOf(f, 40), 0); }, -14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(path_);
    {
      CachePtr c = open(path_);
      ASSERT_TRUE(c);
      ASSERT_EQ(c->insert(key(1), source(1)), 0);
    }
    std::vector<unsigned char> f = readFile(path_);
    row.damage(f);
    writeFile(path_, f);
    const std::uint64_t size = fileSize();
    EXPECT_EQ(initializeResult(path_, false), row.code);
    EXPECT_FALSE(open(path_, true));
    EXPECT_EQ(readFile(path_), f);
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->getCopy(key(1))) << "a fresh file";
    EXPECT_LE(fileSize(), size) << "never grown to a forged size";
    EXPECT_EQ(checkPath(path_).error, "");
  }
}

TEST_F(CacheLogic, FirstInsertInPlaceSecondMovesTheIndex) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  const std::uint64_t first = targetOf(readFile(path_), 40);
  ASSERT_EQ(c->insert(key(2), source(2)), 0);
  std::vector<unsigned char> f = readFile(path_);
  EXPECT_EQ(targetOf(f, 40), first);
  EXPECT_EQ(get<std::uint64_t>(f, first + 4), 1u);
  EXPECT_EQ(get<std::uint64_t>(f, first + 12), 0u);

  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  f = readFile(path_);
  const std::uint64_t moved = targetOf(f, 40);
  EXPECT_NE(moved, first);
  // 68 bytes asked for: 5 units of payload and the head.
  EXPECT_EQ(get<std::uint64_t>(f, moved - 16 + 8), 6u);
  EXPECT_EQ(get<std::uint64_t>(f, moved + 4), 2u);
  EXPECT_EQ(get<std::uint64_t>(f, moved + 12), 0u);
  const FileReport r = checkFile(f);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.records.size(), 2u);
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize()) << "the 44-byte block was freed";
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1)));
  EXPECT_TRUE(sameImage(c->getCopy(key(2)).get(), image(2)));
}

// (S, n) -> S + max(S / 5, 5 n) in whole pages.
TEST_F(CacheLogic, GrowthTable) {
  const std::uint64_t page = QRLMemoryMappedFile::getMemoryPageSize();
  auto expected = [page](std::uint64_t s, std::uint64_t n) {
    const std::uint64_t grown = s + std::max(s / 5, 5 * n);
    return (grown + page - 1) / page * page;
  };
  for (const std::uint64_t data : {3900u, 5000u, 70000u}) {
    SCOPED_TRACE(data);
    std::filesystem::remove(path_);
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    const std::uint64_t s = fileSize();
    ASSERT_EQ(c->insert(key(1), source(1, 0, data)), 0);
    EXPECT_EQ(fileSize(), expected(s, 112 + data));
    EXPECT_EQ(checkPath(path_).error, "");
  }

  // A full heap and a small request: a fifth of the file.
  std::filesystem::remove(path_);
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  const std::vector<unsigned char> f = readFile(path_);
  const std::uint64_t free = get<std::uint64_t>(f, 24) - get<std::uint64_t>(f, 16);
  const std::uint64_t fill = free - 16 - 112;  // the one free block, in place
  ASSERT_EQ(c->insert(key(1), source(1, 0, fill)), 0);
  ASSERT_EQ(c->getTotalAllocatedSize(), fileSize());
  const std::uint64_t s = fileSize();
  ASSERT_EQ(c->insert(key(2), source(2)), 0);  // the record's 152 bytes fail first
  EXPECT_EQ(fileSize(), expected(s, 152));
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1, 0, fill)));
  EXPECT_EQ(checkPath(path_).error, "");
}

TEST_F(CacheLogic, GrowthPastMaxFileBytesLeavesTheFile) {
  CachePtr c = open(path_, false, 16384);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  const std::vector<unsigned char> before = readFile(path_);
  EXPECT_EQ(c->insert(key(2), source(2, 0, 5000)), -10);
  EXPECT_EQ(c->update(key(1), source(1, 1, 5000)), -10);
  const std::vector<unsigned char> after = readFile(path_);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(std::vector<unsigned char>(after.begin(), after.begin() + 80),
            std::vector<unsigned char>(before.begin(), before.begin() + 80));
  EXPECT_EQ(checkFile(after).records, checkFile(before).records);
  EXPECT_TRUE(c->isAccessible());
  EXPECT_EQ(c->insert(key(3), source(3)), 0);
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1)));
}

TEST_F(CacheLogic, ResultCodes) {
  CachePtr c = Cache::createInstance(path_, false, true, 300, kMaxLists, kMaxFile);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  Source failing = source(2);
  failing.result = -1;
  Source empty;
  Source tooShort{std::vector<unsigned char>(100, 0), 0};
  Source lying = source(2);
  put<std::uint64_t>(lying.bytes, 88, 1000);  // claims more data than it gives
  struct Row {
    const char* what;
    int result;
    int expected;
  };
  const Row rows[] = {
      {"present key", c->insert(key(1), source(1)), -5},
      {"update of an absent key", c->update(key(2), source(2)), -6},
      {"remove of an absent key", c->remove(key(2)), -6},
      {"longer than max record bytes", c->insert(key(2), source(2, 0, 200)), -3},
      {"update longer than max record bytes", c->update(key(1), source(1, 1, 200)), -3},
      {"source without an image", c->insert(key(2), failing), -10},
      {"null buffer", c->insert(key(2), empty), -10},
      {"shorter than 112 bytes", c->insert(key(2), tooShort), -10},
      {"image whose lengths exceed it", c->insert(key(2), lying), -10},
      {"present key before a bad image", c->insert(key(1), empty), -5},
  };
  for (const Row& row : rows) EXPECT_EQ(row.result, row.expected) << row.what;
  EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1)));
  EXPECT_FALSE(c->getCopy(key(2)));

  const std::vector<unsigned char> before = readFile(path_);
  EXPECT_EQ(c->reinit(), 0);
  EXPECT_FALSE(c->isAccessible());
  EXPECT_EQ(c->insert(key(3), source(3)), -7);
  EXPECT_EQ(c->update(key(1), source(1)), -7);
  EXPECT_EQ(c->remove(key(1)), -7);
  EXPECT_FALSE(c->getCopy(key(1)));
  EXPECT_FALSE(c->getList());
  EXPECT_EQ(c->getAchiveableSize(), 0u);
  EXPECT_EQ(readFile(path_), before);
}

TEST_F(CacheLogic, RecordImageIsItsOwnSource) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  boost::shared_ptr<QRLEnvCoreBasic> r = QRLEnvCoreBasic::createInstance(nullptr, ENV_CONFIG);
  ASSERT_TRUE(r);
  r->eid = key(5);
  r->type = "generic";
  ASSERT_EQ(c->insert(r->eid, *r), 0);
  boost::shared_ptr<QRLEnvCoreBasic> copy = c->getCopy(key(5));
  ASSERT_TRUE(copy);
  EXPECT_EQ(bytesOf(copy.get()), bytesOf(r.get()));
  EXPECT_EQ(r->refCount, 0) << "the source is not changed";
}

TEST_F(CacheLogic, ListKeepsItsViewAcrossChanges) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  ASSERT_EQ(c->insert(key(2), source(2)), 0);
  {
    Cache::ValuesListPtr list = c->getList();
    ASSERT_TRUE(list);
    ASSERT_EQ(c->insert(key(3), source(3)), 0);
    ASSERT_EQ(c->update(key(1), source(1, 1)), 0);
    ASSERT_EQ(c->remove(key(2)), 0);

    EXPECT_EQ(list->size(), 2u);
    EXPECT_TRUE(sameImage(list->find(key(1)), image(1)));
    EXPECT_TRUE(sameImage(list->find(key(2)), image(2)));
    EXPECT_EQ(list->find(key(3)), nullptr);
    int n = 0;
    for (auto* s = list->begin(); s != list->end(); ++s, ++n)
      EXPECT_NE(list->getRecord(s), nullptr);
    EXPECT_EQ(n, 2);

    EXPECT_TRUE(sameImage(c->getCopy(key(1)).get(), image(1, 1)));
    EXPECT_FALSE(c->getCopy(key(2)));
    EXPECT_TRUE(sameImage(c->getCopy(key(3)).get(), image(3)));
    EXPECT_GT(c->getTotalAllocatedSize(), c->getAchiveableSize()) << "the old view is still held";
  }
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize());
  const FileReport r = checkPath(path_);
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.records.size(), 2u);
}

TEST_F(CacheLogic, UpdateWithoutListFreesTheOldRecordAtOnce) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->insert(key(1), source(1)), 0);
  const std::uint64_t used = c->getTotalAllocatedSize();
  ASSERT_EQ(c->update(key(1), source(1, 1)), 0);
  EXPECT_EQ(c->getTotalAllocatedSize(), used);
  ASSERT_EQ(c->remove(key(1)), 0);
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize());
}

TEST_F(CacheLogic, SixteenListsThenNone) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  std::vector<Cache::ValuesListPtr> lists;
  for (int i = 0; i < 16; ++i) {
    lists.push_back(c->getList());
    ASSERT_TRUE(lists.back()) << i;
  }
  EXPECT_FALSE(c->getList());
  // Another object of this process has its own count.
  CachePtr other = open(path_);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->getList());
  lists.pop_back();
  EXPECT_TRUE(c->getList());
  lists.clear();
  EXPECT_EQ(c->getTotalAllocatedSize(), c->getAchiveableSize());
}

// Damage found while running: the file is retired, and the next open
// makes a fresh one.
TEST_F(CacheLogic, DamageWhileRunningRetiresTheFile) {
  struct Row {
    const char* what;
    void (*damage)(const std::string&);
    bool listIntact;  // the damage lies outside what the list holds
  };
  const Row rows[] = {
      {"end 2^50", [](const std::string& p) { patch<std::uint64_t>(p, 24, 1ull << 50); }, true},
      {"snapshot outside", [](const std::string& p) { patch<std::int64_t>(p, 40, 1 << 24); }, true},
      {"slot pointer outside",
       [](const std::string& p) {
         const std::uint64_t s = targetOf(readFile(p), 40);
         patch<std::int64_t>(p, s + 20 + 16, 1 << 24);
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(path_);
    CachePtr c = open(path_);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->insert(key(1), source(1)), 0);
    Cache::ValuesListPtr list = c->getList();
    ASSERT_TRUE(list);
    const std::uint64_t size = fileSize();
    row.damage(path_);
    EXPECT_FALSE(c->getCopy(key(1)));
    EXPECT_FALSE(c->isAccessible());
    EXPECT_EQ(c->insert(key(2), source(2)), -7);
    EXPECT_EQ(get<std::int32_t>(readFile(path_), 73), 0) << "retired";
    if (row.listIntact) {
      EXPECT_TRUE(sameImage(list->find(key(1)), image(1))) << "the list's own view stays";
    } else {
      EXPECT_EQ(list->find(key(1)), nullptr) << "a damaged slot is not handed out";
    }
    EXPECT_EQ(fileSize(), size);
    CachePtr fresh = open(path_);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->getCopy(key(1)));
  }
}

// A change while a list is held counts every record again: a damaged
// record anywhere in the index, near its start or its end, retires the
// file and nothing is read or written outside it.
TEST_F(CacheLogic, DamagedRecordFoundByAHeldInsertRetiresTheFile) {
  // Each row damages the file given a slot's pointer (at) and the record it names.
  using Damage = void (*)(const std::string& path, std::uint64_t at, std::uint64_t rec);
  struct Row {
    const char* what;
    Damage damage;  // null: none
  };
  const Row rows[] = {
      {"no damage: the insert fits without growth", nullptr},
      {"slot pointer outside the file",
       [](const std::string& p, std::uint64_t at, std::uint64_t rec) {
         patch<std::int64_t>(p, at, static_cast<std::int64_t>(rec - at) + (std::int64_t(1) << 40));
       }},
      {"slot pointer off the block grid",
       [](const std::string& p, std::uint64_t at, std::uint64_t rec) {
         patch<std::int64_t>(p, at, static_cast<std::int64_t>(rec - at) + 8);
       }},
      {"block head of 2^50 units",
       [](const std::string& p, std::uint64_t, std::uint64_t rec) {
         patch<std::uint64_t>(p, rec - 8, 1ull << 50);
       }},
      {"count 0", [](const std::string& p, std::uint64_t,
                     std::uint64_t rec) { patch<std::int32_t>(p, rec, 0); }},
      {"configuration length beyond the block",
       [](const std::string& p, std::uint64_t, std::uint64_t rec) {
         patch<std::uint64_t>(p, rec + 88, 1u << 20);
       }},
  };
  constexpr std::uint64_t kRecords = 40;
  for (const Row& row : rows) {
    for (std::uint64_t slotNo : {std::uint64_t(1), kRecords - 1}) {
      SCOPED_TRACE(std::string(row.what) + ", slot " + std::to_string(slotNo));
      std::filesystem::remove(path_);
      CachePtr c = open(path_);
      ASSERT_TRUE(c);
      // Room for the copy of the index: the held insert must not grow the
      // file, whose reclaim would set the counts again.
      for (std::uint64_t i = 0; i < 2 * kRecords; ++i) ASSERT_EQ(c->insert(key(i), source(i)), 0);
      for (std::uint64_t i = kRecords; i < 2 * kRecords; ++i) ASSERT_EQ(c->remove(key(i)), 0);
      Cache::ValuesListPtr list = c->getList();
      ASSERT_TRUE(list);
      const std::uint64_t size = fileSize();
      const std::vector<unsigned char> f = readFile(path_);
      const std::uint64_t at = targetOf(f, 40) + 20 + 24 * slotNo + 16;
      if (row.damage == nullptr) {
        EXPECT_EQ(c->insert(key(1000), source(1000)), 0);
        EXPECT_EQ(fileSize(), size);
        continue;
      }
      row.damage(path_, at, targetOf(f, at));
      EXPECT_EQ(c->insert(key(1000), source(1000)), -10);
      EXPECT_EQ(get<std::int32_t>(readFile(path_), 73), 0) << "retired";
      EXPECT_EQ(fileSize(), size);
    }
  }
}

// The live bytes the holder table keeps follow what is freed, not what
// stops being current: a snapshot or a record a list still holds stays
// live until the list lets it go. Were they taken off twice, every write
// beside a held list would run a reclaim of the whole heap.
TEST_F(CacheLogic, LiveBytesFollowWritesBesideAHeldList) {
  CachePtr c = open(path_);
  ASSERT_TRUE(c);
  for (std::uint64_t i = 0; i < 10; ++i) ASSERT_EQ(c->insert(key(i), source(i)), 0);
  const auto liveIsUsed = [&](const char* after) {
    const std::vector<unsigned char> f = readFile(path_);
    EXPECT_EQ(get<std::uint64_t>(readFile(path_ + "-holders"), 24), get<std::uint64_t>(f, 16))
        << "after " << after;
  };
  liveIsUsed("inserts");
  for (int round = 0; round < 3; ++round) {
    Cache::ValuesListPtr list = c->getList();
    ASSERT_TRUE(list);
    ASSERT_EQ(c->update(key(1), source(1, round + 1)), 0);
    liveIsUsed("an update beside the list");
    ASSERT_EQ(c->insert(key(100 + round), source(100 + round)), 0);
    liveIsUsed("an insert beside the list");
    ASSERT_EQ(c->remove(key(2 + round)), 0);
    liveIsUsed("a remove beside the list");
    list.reset();
    liveIsUsed("the release");
  }
}

TEST_F(CacheLogic, UntrustedPathsAreRefusedAndKept) {
  const std::string target = dir_ + "/target";
  { ASSERT_TRUE(open(target)); }
  const std::vector<unsigned char> targetBytes = readFile(target);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  EXPECT_FALSE(open(path_));
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(readFile(target), targetBytes);
  std::filesystem::remove(path_);

  ASSERT_TRUE(open(path_));
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  const std::vector<unsigned char> before = readFile(path_);
  EXPECT_FALSE(open(path_));
  EXPECT_EQ(readFile(path_), before);
  std::filesystem::remove(path_);

  // A second name of another cache file: neither is touched.
  ASSERT_EQ(link(target.c_str(), path_.c_str()), 0);
  EXPECT_FALSE(open(path_));
  EXPECT_EQ(readFile(target), targetBytes);
  EXPECT_EQ(std::filesystem::hard_link_count(target), 2u);
  std::filesystem::remove(path_);

  // The holder table beside the file is trusted the same way.
  std::filesystem::remove(path_ + "-holders");
  ASSERT_EQ(symlink(target.c_str(), (path_ + "-holders").c_str()), 0);
  EXPECT_FALSE(open(path_));
  EXPECT_EQ(readFile(target), targetBytes);
  std::filesystem::remove(path_ + "-holders");
  std::filesystem::remove(path_);

  ASSERT_TRUE(std::filesystem::create_directory(path_));
  EXPECT_FALSE(open(path_));
  EXPECT_TRUE(std::filesystem::is_directory(path_));
  std::filesystem::remove(path_);

  if (geteuid() == 0) {
    ASSERT_TRUE(open(path_));
    ASSERT_EQ(chown(path_.c_str(), 12345, 12345), 0);
    const std::vector<unsigned char> theirs = readFile(path_);
    EXPECT_FALSE(open(path_));
    EXPECT_EQ(readFile(path_), theirs);
  }
}

}  // namespace
}  // namespace cachetest
}  // namespace QRL
