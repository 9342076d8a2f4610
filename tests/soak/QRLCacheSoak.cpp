// A long soak of the shared cache file: real processes on one file, for a
// given time, in short runs of randomly chosen kinds. In each run writer
// and reader processes work on a fresh file, the soak does one harmful
// thing to them (a writer killed with SIGKILL at a random moment or parked
// inside the lock and killed there, the file removed and recreated, a byte
// of the header or heap damaged, processes holding lists killed), the
// survivors go on, and a fresh process then checks the file against what
// every writer reported as committed.
//
// Every record carries a checksum its writer computed, and every record a
// process reads is checked against it: a bad one is a torn read, unless
// the byte the soak damaged in that run lies in the bytes that read
// depended on (where those are not known: unless the read ended before
// the damage). A committed record (a call that returned 0) must still be
// there at the end, unless the file was retired as a whole, which only the
// soak's own damage or removal may cause: a process killed inside a change
// costs at most that change, in the same file. Leaked heap space (total
// allocated minus achievable, in a fresh process, whose open gives back
// what dead processes held) must be 0. In holder-deaths runs list holders
// die one after another while a writer updates: with no holder alive, used
// bytes stay within the live records, the cache's reclaim slack and one
// change.
//
//   qrl_cache_soak [--seconds N] [--seed S] [--dir D] [--verbose]
//
// Prints the seed (give it again to replay the same choices), then one
// line per kind; exits 1 on any failure.

#include <QRLCommon/QRLLog.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <random>

#include "QRLCacheTestSupport.h"
#include "QRLProcessTestSupport.h"

namespace QRL {
namespace soak {
namespace {

using cachetest::Cache;
using cachetest::CachePtr;
using test::Child;
using test::Pipe;

constexpr std::uint64_t kMaxRecord = 1u << 20;  // no record is longer
constexpr std::uint64_t kMaxLists = 16;         // lists per cache object
constexpr std::uint64_t kMaxFile = 64u << 20;   // the file never grows past this
constexpr int kWriters = 3;                     // writer processes per run
constexpr int kReaders = 2;                     // reader processes per run
constexpr int kHolders = 2;                     // list holders that die, per run
constexpr std::uint64_t kKeysPerWriter = 24;    // each writer owns its keys
constexpr std::uint64_t kKeySpan = 1000;        // key n belongs to writer n / kKeySpan
constexpr std::uint64_t kVerifierKey = 999999;  // the checking process's own key
constexpr int kLockTimeoutMs = 5000;            // one lock wait in a child
constexpr int kParkBoundMs = 3000;              // wait for a writer to reach its point
constexpr int kStopBoundMs = 20000;             // a child still running then hangs
constexpr int kVerifyBoundMs = 30000;           // the same for the checking process
constexpr std::uint64_t kMinData = 32;          // id, version and checksum
constexpr std::uint64_t kHeadBytes = 112;       // a record without data

enum Kind { kKillRandom, kKillInLock, kRecreate, kDamage, kDeadLists, kHolderDeaths, kKinds };
const char* const kKindNames[kKinds] = {"kill-random", "kill-in-lock", "recreate",
                                        "damage",      "dead-lists",   "holder-deaths"};
constexpr int kDeathsPerRun = 1000;                // holders killed in one holder-deaths run
constexpr std::uint64_t kReclaimSlack = 1u << 20;  // the cache's, as its README states

std::uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---------------------------------------------------------------- records

std::uint64_t fnv1a(const unsigned char* p, std::uint64_t n) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::uint64_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A record image of about `bytes` bytes: the id of key n, configuration
// bytes holding n, the version and random filling, and a checksum over
// every byte after the count (which the cache changes) up to the checksum.
std::vector<unsigned char> makeImage(std::uint64_t n, std::uint64_t version, std::uint64_t bytes,
                                     std::mt19937_64& rng) {
  const std::uint64_t data = bytes > kHeadBytes + kMinData ? bytes - kHeadBytes : kMinData;
  std::vector<unsigned char> b(kHeadBytes + data, 0);
  const QRLEID id = cachetest::key(n);
  std::memcpy(b.data() + 24, &id, 16);
  std::memcpy(b.data() + 88, &data, 8);
  std::memcpy(b.data() + 104, &n, 8);
  std::memcpy(b.data() + 112, &version, 8);
  for (std::uint64_t i = 120; i < 104 + data - 8; i += 8) {
    const std::uint64_t r = rng();
    std::memcpy(b.data() + i, &r, std::min<std::uint64_t>(8, 104 + data - 8 - i));
  }
  const std::uint64_t sum = fnv1a(b.data() + 4, 104 + data - 8 - 4);
  std::memcpy(b.data() + 104 + data - 8, &sum, 8);
  return b;
}

// Image sizes as records come: mostly 400 bytes to 4 KiB, now and then a
// large one that makes the file grow.
std::uint64_t drawSize(std::mt19937_64& rng) {
  if (rng() % 40 == 0) return 32768 + rng() % (224u << 10);
  const double lo = std::log(400.0), hi = std::log(4096.0);
  return static_cast<std::uint64_t>(
      std::exp(lo + (hi - lo) * static_cast<double>(rng() % 100000) / 100000.0));
}

// What the checks of one record found; bad != 0 names the first failed one.
enum Bad {
  kGood = 0,
  kChecksum = 1,
  kIdMismatch = 2,
  kSlotMismatch = 3,
  kRefused = 4,
  kChanged = 5
};
const char* const kBadNames[] = {
    "good", "checksum", "id", "slot key", "refused by the cache", "held view changed"};

struct Look {
  int bad = kGood;
  std::uint64_t n = 0, version = 0, sum = 0, length = 0;
};

// Reads only the bytes the record claims, which the cache has checked to
// lie in its block.
Look inspect(const QRLEnvCoreBasic* r, const void* slotKey) {
  Look l;
  if (r == nullptr) {
    l.bad = kRefused;
    return l;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(r);
  std::uint64_t data = 0, virtualData = 0;
  std::memcpy(&data, p + 88, 8);
  std::memcpy(&virtualData, p + 96, 8);
  l.length = kHeadBytes + data;
  if (virtualData != 0 || data < kMinData || data > kMaxRecord) {
    l.bad = kChecksum;
    return l;
  }
  std::memcpy(&l.n, p + 104, 8);
  std::memcpy(&l.version, p + 112, 8);
  std::uint64_t stored = 0;
  std::memcpy(&stored, p + 104 + data - 8, 8);
  l.sum = fnv1a(p + 4, 104 + data - 8 - 4);
  const QRLEID id = cachetest::key(l.n);
  if (l.sum != stored) {
    l.bad = kChecksum;
  } else if (std::memcmp(p + 24, &id, 16) != 0) {
    l.bad = kIdMismatch;
  } else if (slotKey != nullptr && std::memcmp(slotKey, p + 24, 16) != 0) {
    l.bad = kSlotMismatch;
  }
  return l;
}

// The heap bytes a block for n payload bytes can take: the head, the
// payload in whole units, and one more unit the allocator may leave on it.
std::uint64_t blockBound(std::uint64_t n) { return (n + 15) / 16 * 16 + 32; }
// A snapshot of count slots, with as many spare as a doubled index has.
std::uint64_t snapshotBound(std::uint64_t count) { return blockBound(20 + 24 * (2 * count + 2)); }

// ------------------------------------------------------------- reporting

// One report from a child, written whole.
struct Msg {
  char type = 0;
  char pad[3] = {};
  std::int32_t code = 0;
  std::uint64_t n = 0, version = 0, a = 0;
  std::uint64_t t = 0;  // CLOCK_MONOTONIC at sending, or when the bytes were read
};
static_assert(sizeof(Msg) == 40, "a report is one atomic pipe write");

// Report types.
constexpr char kIntent = 'I';                // a writer is about to change n (a: op | length << 8)
constexpr std::uint64_t kListAcquire = 'g';  // ... or to take a list
constexpr std::uint64_t kListRelease = 'l';  // ... or to release list n
constexpr char kDone = 'D';                  // ... and the call returned code
constexpr char kRetired = 'R';               // the file was found retired (code: the call's result)
constexpr char kReopened = 'O';              // opened again after that
constexpr char kListTaken = 'L';             // a list held (n: its number, a: heap bytes it keeps)
constexpr char kParked = 'P';                // parked at the armed stop point (code)
constexpr char kReady = 'H';                 // a holder holds its lists, or the file was recreated
constexpr char kVerified = 'V';              // a: records checked since the last report
// A bad read: code the failed check, n the key, version the kDepends
// reports sent just before it (0: the bytes it read are not known), t when
// the read ended.
constexpr char kBadRecord = 'B';
// A range of the file a bad read depended on: version its first byte, a one
// past its last, t when the read of those bytes ended.
constexpr char kDepends = 'd';
constexpr char kFailure = 'F';      // a failure the child printed itself
constexpr char kLeak = 'K';         // a: leaked bytes seen by the checking process
constexpr char kFreshAtOpen = 'X';  // the checking process found the file retired
constexpr char kCommitted = 'C';    // a: committed records checked, n: of them lost
constexpr char kExcess = 'E';       // a: most used bytes beyond the live ones, n: their bound

struct Reporter {
  const Pipe* pipe = nullptr;
  void send(char type, std::int32_t code = 0, std::uint64_t n = 0, std::uint64_t version = 0,
            std::uint64_t a = 0, std::uint64_t t = 0) const {
    Msg m;
    m.type = type;
    m.code = code;
    m.n = n;
    m.version = version;
    m.a = a;
    m.t = t != 0 ? t : nowNs();
    pipe->sendBytes(&m, sizeof m);
  }
};

// Failures printed per process and per run; the rest are only counted, so
// that a broken cache does not bury the first ones.
constexpr int kPrintedFailures = 20;

// Where a child prints what it found wrong.
std::string g_where;
int g_printed = 0;
void fail(const Reporter& rep, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void fail(const Reporter& rep, const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (g_printed++ < kPrintedFailures)
    std::fprintf(stderr, "FAILURE %s: %s\n", g_where.c_str(), text);
  rep.send(kFailure);
}

// -------------------------------------------------------------- children

// What every child shares: the run it belongs to.
struct RunInfo {
  Kind kind = kKillRandom;
  std::string path;
  int index = 0;
};

// Ends the child with the soak, never leaves it behind; quiet cache logs;
// the short lock bound.
void childSetup(const std::string& where) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  g_where = where;
  g_printed = 0;
  setLogSink([](const LogRecord&) {});
  cache_seam::lockTimeoutMs.store(kLockTimeoutMs);
}

CachePtr openCache(const std::string& path, bool attachOnly = false) {
  return Cache::createInstance(path, attachOnly, true, kMaxRecord, kMaxLists, kMaxFile);
}

// Whether an open (about to be made) finds the file at path sound: an open
// that may recover retires and replaces a file that a holder left inside a
// change or that is damaged, and the soak has to hear of that.
struct OpenWatch {
  explicit OpenWatch(const std::string& p) : path(p) {
    struct stat st;
    existed = lstat(path.c_str(), &st) == 0;
    inode = existed ? st.st_ino : 0;
    // Changes nothing in a file it refuses.
    sound = !existed || openCache(path, true).get() != nullptr;
  }
  // After the open: the file there before was retired by it or meanwhile.
  // A file repaired in place (unsound to an attaching open) stays.
  bool retired() const {
    struct stat st;
    return existed && (lstat(path.c_str(), &st) != 0 || st.st_ino != inode);
  }
  std::string path;
  bool existed = false, sound = true;
  ino_t inode = 0;
};

// An open by a child that reports a retirement it caused or found.
CachePtr openReporting(const std::string& path, const Reporter& rep) {
  const OpenWatch watch(path);
  CachePtr c = openCache(path);
  if (c && watch.retired()) rep.send(kRetired, -14);
  return c;
}

// The stop seam of a writer: at the armed occurrence of the armed point it
// tells the soak and waits to be killed.
int g_parkPoint = 0;
int g_parkSkip = 0;
const Reporter* g_parkReporter = nullptr;
void parkHere(int point) {
  if (point != g_parkPoint || g_parkSkip-- > 0) return;
  g_parkReporter->send(kParked, point);
  for (;;) pause();
}

// A list with what its records held when it was taken, so that later
// walks can check that the view stayed exactly as it was.
struct HeldList {
  Cache::ValuesListPtr list;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // key, checksum
  std::uint64_t number = 0;
  std::uint64_t bound = 0;
  std::uint64_t acquiredAt = 0;  // a time after the list was taken
};

// The offset in its file of an address inside a mapping of this process
// (from /proc/self/maps); false when no file mapping holds it.
bool fileOffsetOf(const void* address, std::uint64_t& offset) {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  char line[1024];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long from = 0, to = 0, start = 0, inode = 0;
    unsigned major = 0, minor = 0;
    char perms[8] = {};
    if (std::sscanf(line, "%llx-%llx %7s %llx %x:%x %llu", &from, &to, perms, &start, &major,
                    &minor, &inode) != 7)
      continue;
    if (inode == 0 || at < from || at >= to) continue;
    offset = start + (at - from);
    found = true;
  }
  std::fclose(maps);
  return found;
}

// Reports a bad read from a held list, preceded by the bytes of the file
// it depended on: the header fields the list was taken through (the end of
// the region, which bounds its checks, and the current snapshot) and the
// snapshot's block head and counts, all read when the list was taken; the
// slot read (the whole index for a search, slot null); and the block of
// the record found (for a record the cache refused, the head and the image
// fields its checks read, at the place the slot names).
void reportBad(const Reporter& rep, const HeldList& h, const Cache::ValuesList::record_t* slot,
               const QRLEnvCoreBasic* record, int bad, std::uint64_t n) {
  const std::uint64_t readAt = nowNs();
  std::uint64_t first = 0;  // the first slot's offset in the file
  std::uint64_t sent = 0;
  if (fileOffsetOf(h.list->begin(), first)) {
    auto depends = [&](std::uint64_t from, std::uint64_t to, std::uint64_t t) {
      rep.send(kDepends, 0, 0, from, to, t);
      ++sent;
    };
    const auto offsetOf = [&](const void* p) {
      return first + (reinterpret_cast<std::uintptr_t>(p) -
                      reinterpret_cast<std::uintptr_t>(h.list->begin()));
    };
    const std::uint64_t snap = first - 20;  // its count, the index's count and spare, the slots
    depends(24, 32, h.acquiredAt);
    depends(40, 48, h.acquiredAt);
    depends(snap - 16, first, h.acquiredAt);
    if (slot == nullptr) {
      depends(first, first + 24 * h.list->size(), readAt);
    } else {
      depends(offsetOf(slot), offsetOf(slot) + 24, readAt);
    }
    if (record != nullptr) {
      std::uint64_t units = 0;  // the block's size in 16-byte units, checked by the cache
      std::memcpy(&units, reinterpret_cast<const unsigned char*>(record) - 8, 8);
      depends(offsetOf(record) - 16, offsetOf(record) - 16 + 16 * units, readAt);
    } else if (slot != nullptr) {
      std::int64_t relative = 0;  // the slot's pointer, relative to itself
      std::memcpy(&relative, reinterpret_cast<const unsigned char*>(slot) + 16, 8);
      const std::uint64_t p = offsetOf(slot) + 16 + static_cast<std::uint64_t>(relative);
      depends(p - 16, p + kHeadBytes, readAt);
    }
  }
  rep.send(kBadRecord, bad, n, sent, 0, readAt);
}

// Walks a list: every record checked; the first walk records what it saw,
// later ones compare. Returns the records checked.
std::uint64_t walk(HeldList& h, const Reporter& rep) {
  const bool first = h.seen.empty();
  std::uint64_t i = 0, checked = 0;
  if (first) {
    h.acquiredAt = nowNs();
    h.bound = snapshotBound(h.list->size());
  }
  for (auto slot = h.list->begin(); slot != h.list->end(); ++slot, ++i) {
    const QRLEnvCoreBasic* record = h.list->getRecord(slot);
    const Look l = inspect(record, slot);
    if (l.bad != kGood) {
      reportBad(rep, h, slot, record, l.bad, l.n);
      if (first) h.seen.emplace_back(~0ull, 0);
      continue;
    }
    ++checked;
    if (first) {
      h.seen.emplace_back(l.n, l.sum);
      h.bound += blockBound(l.length);
    } else if (i >= h.seen.size() || h.seen[i] != std::make_pair(l.n, l.sum)) {
      reportBad(rep, h, slot, record, kChanged, l.n);
    }
  }
  return checked;
}

// Looks one key up in a held list: found exactly when the first walk saw
// it, with the same bytes.
std::uint64_t lookUp(const HeldList& h, std::uint64_t n, const Reporter& rep) {
  const QRLEID id = cachetest::key(n);
  const QRLEnvCoreBasic* r = h.list->find(id);
  auto it =
      std::find_if(h.seen.begin(), h.seen.end(),
                   [n](const std::pair<std::uint64_t, std::uint64_t>& s) { return s.first == n; });
  if (r == nullptr) {
    if (it != h.seen.end()) reportBad(rep, h, nullptr, nullptr, kChanged, n);
    return 0;
  }
  const Look l = inspect(r, &id);
  if (l.bad != kGood) {
    reportBad(rep, h, nullptr, r, l.bad, n);
  } else if (it == h.seen.end() || it->second != l.sum) {
    reportBad(rep, h, nullptr, r, kChanged, n);
  }
  return l.bad == kGood ? 1 : 0;
}

std::uint64_t randomKey(std::mt19937_64& rng) {
  return (rng() % kWriters) * kKeySpan + rng() % kKeysPerWriter;
}

// Opens the cache again after the file was found retired; gives up only
// when told to stop (a file of another layout stays unavailable).
bool reopen(CachePtr& c, const RunInfo& run, const Pipe& control, const Reporter& rep, bool& quit) {
  for (int attempt = 0;; ++attempt) {
    if (control.receive(0) == 'q') {
      quit = true;
      return false;
    }
    c = openReporting(run.path, rep);
    if (c) {
      rep.send(kReopened);
      return true;
    }
    sleepMs(attempt < 10 ? 1 : 10);
  }
}

int writerMain(const RunInfo& run, int w, std::uint64_t seed, const Pipe& report,
               const Pipe& control, int parkPoint, int parkSkip) {
  childSetup(std::string(kKindNames[run.kind]) + " run " + std::to_string(run.index) + " writer " +
             std::to_string(w));
  Reporter rep{&report};
  std::mt19937_64 rng(seed);
  if (parkPoint != 0) {
    g_parkPoint = parkPoint;
    g_parkSkip = parkSkip;
    g_parkReporter = &rep;
    cache_seam::stopHook.store(&parkHere);
  }
  const bool damageRun = run.kind == kDamage;
  // Lists are taken often by the writer parked in a list release.
  const std::uint64_t listEvery = parkPoint == cache_seam::kInSnapshotRelease ? 3 : 16;
  bool quit = false;
  CachePtr c = openReporting(run.path, rep);
  if (!c && !reopen(c, run, control, rep, quit)) return 0;
  std::map<std::uint64_t, std::uint64_t> model;  // key -> version committed
  std::uint64_t version = 0, lists = 0, verified = 0;
  std::unique_ptr<HeldList> held;
  int listOps = 0;
  auto retired = [&](int code) {
    rep.send(kRetired, code);
    model.clear();
    return reopen(c, run, control, rep, quit);
  };
  while (!quit) {
    if (control.receive(0) == 'q') break;
    if (!c->isAccessible() && !retired(-7)) break;
    // Taking and releasing a list change counts in the file: announced
    // like a change, so that a kill there is known to have cut one.
    if (held && --listOps <= 0) {
      rep.send(kIntent, 0, held->number, 0, kListRelease);
      held.reset();  // a stop point may park here
      rep.send(kDone);
      // A release that finds the file retired drops the mapping.
      if (!c->isAccessible()) {
        if (!retired(-9)) break;
        continue;
      }
    } else if (!held && rng() % listEvery == 0) {
      std::unique_ptr<HeldList> h(new HeldList);
      rep.send(kIntent, 0, 0, 0, kListAcquire);
      h->list = c->getList();
      if (h->list) {
        h->number = ++lists;
        verified += walk(*h, rep);
        // Done only once the soak knows what the list keeps: a kill
        // before that leaves a list it could not account for.
        rep.send(kListTaken, 0, h->number, 0, h->bound);
        rep.send(kDone);
        listOps = 1 + static_cast<int>(rng() % 20);
        held = std::move(h);
      } else {
        rep.send(kDone);
        if (!c->isAccessible()) {
          if (!retired(-9)) break;
          continue;
        }
        if (!damageRun) fail(rep, "getList refused on an accessible cache");
      }
    }
    const std::uint64_t n = w * kKeySpan + rng() % kKeysPerWriter;
    const auto it = model.find(n);
    const char op = it == model.end() ? 'i' : (rng() % 3 == 0 ? 'r' : 'u');
    const std::uint64_t v = ++version;
    const std::uint64_t size = op == 'r' ? 0 : drawSize(rng);
    const cachetest::Source src{
        op == 'r' ? std::vector<unsigned char>() : makeImage(n, v, size, rng), 0};
    rep.send(kIntent, 0, n, v, static_cast<std::uint64_t>(op) | src.bytes.size() << 8);
    const QRLEID id = cachetest::key(n);
    const int rc = op == 'i' ? c->insert(id, src) : op == 'u' ? c->update(id, src) : c->remove(id);
    rep.send(kDone, rc, n, v);
    if (rc == 0) {
      if (op == 'r') {
        model.erase(n);
      } else {
        model[n] = v;
      }
      continue;
    }
    if (!c->isAccessible()) {
      // -9: retired, removed or replaced; -10: damage found inside the change.
      if (rc != -9 && !damageRun)
        fail(rep, "%c of %" PRIu64 " gave %d and dropped the file", op, n, rc);
      if (!retired(rc)) break;
      continue;
    }
    if (damageRun && (rc == -5 || rc == -6 || rc == -10)) {
      // Damaged bytes may hide or show a key; nothing changed.
      if (rc == -5) model[n] = 0;
      if (rc == -6) model.erase(n);
      continue;
    }
    if (rc == -9) {
      fail(rep, "%c of %" PRIu64 ": the lock was not taken within %d ms", op, n, kLockTimeoutMs);
    } else {
      fail(rep, "%c of %" PRIu64 " gave %d", op, n, rc);
    }
  }
  if (held) rep.send(kIntent, 0, held->number, 0, kListRelease);
  held.reset();
  rep.send(kDone);
  // A retirement found by the last call, the release included.
  if (c && !c->isAccessible()) rep.send(kRetired, -9);
  rep.send(kVerified, 0, 0, 0, verified);
  return 0;
}

int readerMain(const RunInfo& run, int r, std::uint64_t seed, const Pipe& report,
               const Pipe& control) {
  childSetup(std::string(kKindNames[run.kind]) + " run " + std::to_string(run.index) + " reader " +
             std::to_string(r));
  Reporter rep{&report};
  std::mt19937_64 rng(seed);
  const bool damageRun = run.kind == kDamage;
  bool quit = false;
  CachePtr c = openReporting(run.path, rep);
  if (!c && !reopen(c, run, control, rep, quit)) return 0;
  std::deque<HeldList> held;
  std::uint64_t verified = 0, numbers = 0;
  while (!quit && control.receive(0) != 'q') {
    if (verified > 4096) {
      rep.send(kVerified, 0, 0, 0, verified);
      verified = 0;
    }
    if (!c->isAccessible()) {
      rep.send(kRetired, -9);
      if (!reopen(c, run, control, rep, quit)) break;
    }
    switch (rng() % 5) {
      case 0:
        if (held.size() < 3) {
          HeldList h;
          h.list = c->getList();
          if (!h.list) {
            if (c->isAccessible() && !damageRun)
              fail(rep, "getList refused on an accessible cache");
            break;
          }
          h.number = ++numbers;
          verified += walk(h, rep);
          held.push_back(std::move(h));
        }
        break;
      case 1:
        if (!held.empty()) verified += walk(held[rng() % held.size()], rep);
        break;
      case 2:
        if (!held.empty()) verified += lookUp(held[rng() % held.size()], randomKey(rng), rep);
        break;
      case 3: {
        const std::uint64_t n = randomKey(rng);
        const QRLEID id = cachetest::key(n);
        const boost::shared_ptr<QRLEnvCoreBasic> copy = c->getCopy(id);
        const std::uint64_t copied = nowNs();  // a private copy: where it was read is not known
        if (copy) {
          const Look l = inspect(copy.get(), &id);
          if (l.bad != kGood) {
            rep.send(kBadRecord, l.bad, n, 0, 0, copied);
          } else {
            ++verified;
          }
        }
        break;
      }
      default:
        if (!held.empty()) held.erase(held.begin() + static_cast<long>(rng() % held.size()));
        break;
    }
  }
  held.clear();
  // A retirement found by the last call, the releases included.
  if (c && !c->isAccessible()) rep.send(kRetired, -9);
  rep.send(kVerified, 0, 0, 0, verified);
  return 0;
}

// Takes a few lists while the writers go on, says so, and waits to be
// killed with them.
int holderMain(const RunInfo& run, int h, std::uint64_t seed, const Pipe& report,
               const Pipe& control) {
  childSetup(std::string(kKindNames[run.kind]) + " run " + std::to_string(run.index) + " holder " +
             std::to_string(h));
  Reporter rep{&report};
  std::mt19937_64 rng(seed);
  CachePtr c = openCache(run.path);
  if (!c) {
    fail(rep, "the cache could not be opened");
    return 0;
  }
  std::vector<HeldList> held(1 + rng() % 3);
  std::uint64_t verified = 0;
  for (std::size_t i = 0; i < held.size(); ++i) {
    sleepMs(1 + static_cast<int>(rng() % 20));
    held[i].list = c->getList();
    if (!held[i].list) {
      fail(rep, "getList refused");
      continue;
    }
    held[i].number = i + 1;
    verified += walk(held[i], rep);
    rep.send(kListTaken, 0, held[i].number, 0, held[i].bound);
  }
  rep.send(kVerified, 0, 0, 0, verified);
  rep.send(kReady);
  while (control.receive(1000) != 'q') {
  }
  return 0;
}

// holder-deaths: one writer owns its keys; list holders, forked one after
// another, each take lists and are killed, and the writer updates every key
// after each death, so every dead holder's snapshot keeps versions nobody
// else names. With no holder alive, used bytes stay within the live ones,
// the reclaim slack and one change; the file never refuses an update; a
// fresh open gives back everything; every record has its last version.
int deathsMain(const RunInfo& run, std::uint64_t seed, const Pipe& report, const Pipe& control) {
  childSetup(std::string(kKindNames[run.kind]) + " run " + std::to_string(run.index) + " writer");
  Reporter rep{&report};
  std::mt19937_64 rng(seed);
  CachePtr c = openCache(run.path);
  if (!c) {
    fail(rep, "the cache could not be opened");
    return 0;
  }
  std::vector<std::uint64_t> versions(kKeysPerWriter, 0);
  std::uint64_t largest = 0, maxExcess = 0;
  for (std::uint64_t k = 0; k < kKeysPerWriter; ++k) {
    const cachetest::Source src{makeImage(k, 0, drawSize(rng), rng), 0};
    largest = std::max<std::uint64_t>(largest, src.bytes.size());
    if (c->insert(cachetest::key(k), src) != 0) fail(rep, "insert of key %" PRIu64, k);
  }
  int deaths = 0;
  for (; deaths < kDeathsPerRun && control.receive(0) != 'q'; ++deaths) {
    Pipe ready;
    const int lists = 1 + deaths % 3;
    Child holder([&] {
      CachePtr mine = openCache(run.path);
      std::vector<Cache::ValuesListPtr> held;
      for (int i = 0; i < lists; ++i) {
        held.push_back(mine ? mine->getList() : nullptr);
        if (!held.back()) return 1;
      }
      ready.send();
      for (;;) pause();
      return 0;
    });
    if (ready.receive(kStopBoundMs) != '!') {
      fail(rep, "holder %d took no lists (%s)", deaths, holder.wait().c_str());
      break;
    }
    holder.kill9();
    const std::string how = holder.wait();
    if (how != "signal 9") fail(rep, "holder %d ended with %s", deaths, how.c_str());
    for (std::uint64_t k = 0; k < kKeysPerWriter; ++k) {
      const cachetest::Source src{makeImage(k, versions[k] + 1, drawSize(rng), rng), 0};
      largest = std::max<std::uint64_t>(largest, src.bytes.size());
      const int rc = c->update(cachetest::key(k), src);
      if (rc != 0) {
        fail(rep, "update of key %" PRIu64 " after %d deaths: %d", k, deaths + 1, rc);
      } else {
        ++versions[k];
      }
    }
    const std::uint64_t used = c->getTotalAllocatedSize(), live = c->getAchiveableSize();
    const std::uint64_t bound =
        kReclaimSlack + 2 * blockBound(largest) + 2 * snapshotBound(kKeysPerWriter + 1);
    const std::uint64_t excess = used > live ? used - live : 0;
    maxExcess = std::max(maxExcess, excess);
    if (excess > bound)
      fail(rep,
           "after %d deaths %" PRIu64 " used bytes, %" PRIu64 " live: beyond the bound %" PRIu64,
           deaths + 1, used, live, bound);
  }
  rep.send(kExcess, 0,
           kReclaimSlack + 2 * blockBound(largest) + 2 * snapshotBound(kKeysPerWriter + 1), 0,
           maxExcess);
  rep.send(kReady, deaths);
  CachePtr fresh = openCache(run.path);
  if (!fresh || fresh->getTotalAllocatedSize() != fresh->getAchiveableSize()) {
    fail(rep, "an open after %d deaths left %" PRIu64 " bytes counted beyond the live ones", deaths,
         fresh ? fresh->getTotalAllocatedSize() - fresh->getAchiveableSize() : 0);
  }
  std::uint64_t verified = 0, lost = 0;
  for (std::uint64_t k = 0; fresh && k < kKeysPerWriter; ++k) {
    const QRLEID id = cachetest::key(k);
    const boost::shared_ptr<QRLEnvCoreBasic> copy = fresh->getCopy(id);
    const Look l = inspect(copy.get(), &id);
    if (l.bad != kGood || l.version != versions[k]) {
      ++lost;
      fail(rep, "key %" PRIu64 ": version %" PRIu64 " committed, %s", k, versions[k],
           copy ? kBadNames[l.bad] : "missing");
    } else {
      ++verified;
    }
  }
  rep.send(kVerified, 0, 0, 0, verified);
  rep.send(kCommitted, 0, lost, 0, kKeysPerWriter);
  while (control.receive(1000) != 'q') {
  }
  return 0;
}

// Removes the file under its lock as the library's own reset does and
// makes a new one, keeping the old one open: nothing may land in it
// afterwards.
int recreatorMain(const RunInfo& run, const Pipe& report, const Pipe& control) {
  childSetup(std::string(kKindNames[run.kind]) + " run " + std::to_string(run.index) +
             " recreator");
  Reporter rep{&report};
  const int fd = ::open(run.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail(rep, "the file could not be opened: %s", std::strerror(errno));
    return 0;
  }
  auto contents = [fd] {
    struct stat st;
    std::vector<unsigned char> bytes;
    if (fstat(fd, &st) != 0) return bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      bytes.clear();
    return bytes;
  };
  if (removeLockedCacheFile(run.path.c_str(), 0) != 0) fail(rep, "the file was not removed");
  const std::vector<unsigned char> orphan = contents();
  CachePtr fresh = openCache(run.path);
  if (!fresh) fail(rep, "no new file could be made");
  rep.send(kReady);
  while (control.receive(1000) != 'q') {
  }
  if (contents() != orphan) fail(rep, "the removed file was written after its removal");
  close(fd);
  return 0;
}

// ---------------------------------------------------------------- a run

struct WriterState {
  std::map<std::uint64_t, std::uint64_t> model;    // key -> version committed
  std::map<std::uint64_t, std::uint64_t> lengths;  // key -> image length committed
  // key -> the longest image ever written (a list holds one record per key)
  std::map<std::uint64_t, std::uint64_t> longest;
  bool pending = false;
  char pendingOp = 0;
  std::uint64_t pendingN = 0, pendingVersion = 0, pendingLength = 0;
  std::map<std::uint64_t, std::uint64_t> lists;  // number -> bytes it keeps
  bool killed = false;
  std::uint64_t killedAt = 0;
};

// The points a writer may be parked at, and how many of their occurrences
// it may pass first.
struct Point {
  int point;
  int maxSkip;
};
const Point kPoints[] = {
    {cache_seam::kAfterLock, 40},        {cache_seam::kAfterMarkerSet, 80},
    {cache_seam::kInRecordCopy, 30},     {cache_seam::kAfterIndexChange, 30},
    {cache_seam::kAfterFileExtended, 2}, {cache_seam::kInHeaderSetup, 0},
    {cache_seam::kInSnapshotRelease, 2}, {cache_seam::kInIndexShift, 10},
};

enum Role { kWriter, kReader, kHolder, kRecreator, kVerifier };
const char* const kRoleNames[] = {"writer", "reader", "holder", "recreator", "checker"};

struct Proc {
  Role role = kWriter;
  int index = 0;
  std::unique_ptr<Pipe> report, control;
  std::unique_ptr<Child> child;
  bool killed = false;  // by the soak, on purpose
  bool ready = false;   // kReady came
  int parked = 0;       // the point it parked at
  std::map<std::uint64_t, std::uint64_t> lists;
  // What the child's next bad read depended on (kDepends): [from, to) read at t.
  struct Depends {
    std::uint64_t from, to, t;
  };
  std::vector<Depends> depends;
};

struct Counts {
  std::uint64_t runs = 0, kills = 0, verified = 0, recoveries = 0, retirements = 0, damage = 0,
                failures = 0;
  std::uint64_t committed = 0, lost = 0;         // committed records checked at the end, and lost
  std::uint64_t maxExcess = 0, excessBound = 0;  // holder-deaths: used beyond live, and the bound
};

struct Run {
  RunInfo info;
  std::mt19937_64& rng;
  bool verbose;
  Counts& counts;
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<WriterState> writers = std::vector<WriterState>(kWriters);
  std::vector<std::uint64_t> retiredAt;  // when a process reported the file retired
  std::vector<std::string> retiredBy;    // which, and the result it had
  std::uint64_t damageAt = 0;            // when the soak began to damage the file (0: never)
  std::uint64_t damageOffset = 0;
  int victim = -1;    // the writer killed
  int parkPoint = 0;  // where it was parked
  bool parkReached = false;
  std::uint64_t holderBound = 0;  // bytes the dead holders' lists keep
  bool freshAtOpen = false;
  std::uint64_t leak = 0;
  int printed = 0;  // failures printed in this run

  Run(RunInfo i, std::mt19937_64& r, bool v, Counts& c)
      : info(std::move(i)), rng(r), verbose(v), counts(c) {}

  void failure(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (printed++ < kPrintedFailures)
      std::fprintf(stderr, "FAILURE %s run %d: %s\n", kKindNames[info.kind], info.index, text);
    ++counts.failures;
  }

  template <class Body>
  Proc& start(Role role, int index, Body body) {
    std::unique_ptr<Proc> p(new Proc);
    p->role = role;
    p->index = index;
    p->report.reset(new Pipe);
    p->control.reset(new Pipe);
    const Pipe& report = *p->report;
    const Pipe& control = *p->control;
    p->child.reset(new Child([&] { return body(report, control); }));
    procs.push_back(std::move(p));
    return *procs.back();
  }

  void handle(Proc& p, const Msg& m) {
    switch (m.type) {
      case kIntent:
        if (p.role == kWriter) {
          WriterState& w = writers[p.index];
          w.pending = true;
          w.pendingOp = static_cast<char>(m.a & 0xFF);
          w.pendingN = m.n;
          w.pendingVersion = m.version;
          w.pendingLength = m.a >> 8;
          if (w.pendingOp == 'i' || w.pendingOp == 'u')
            w.longest[m.n] = std::max(w.longest[m.n], w.pendingLength);
        }
        break;
      case kDone:
        if (p.role == kWriter) {
          WriterState& w = writers[p.index];
          if (w.pending && w.pendingOp == kListRelease) {
            p.lists.erase(w.pendingN);
          } else if (m.code == 0 && w.pending && w.pendingOp != kListAcquire) {
            if (w.pendingOp == 'r') {
              w.model.erase(w.pendingN);
              w.lengths.erase(w.pendingN);
            } else {
              w.model[w.pendingN] = w.pendingVersion;
              w.lengths[w.pendingN] = w.pendingLength;
            }
          }
          w.pending = false;
        }
        break;
      case kRetired:
        retiredAt.push_back(m.t);
        retiredBy.push_back(std::string(kRoleNames[p.role]) + " " + std::to_string(p.index) + " (" +
                            std::to_string(m.code) + ")");
        if (p.role == kWriter) {
          writers[p.index].model.clear();
          writers[p.index].lengths.clear();
        }
        break;
      case kReopened:
        ++counts.recoveries;
        break;
      case kListTaken:
        p.lists[m.n] = m.a;
        break;
      case kParked:
        p.parked = m.code;
        break;
      case kReady:
        p.ready = true;
        if (info.kind == kHolderDeaths) counts.kills += static_cast<std::uint64_t>(m.code);
        break;
      case kVerified:
        counts.verified += m.a;
        break;
      case kDepends:
        p.depends.push_back(Proc::Depends{m.version, m.a, m.t});
        break;
      case kBadRecord:
        if (ownDamage(p, m)) {
          ++counts.damage;  // the soak's own damage, found
        } else {
          failure("torn read by %s %d: key %" PRIu64 ", %s%s", kRoleNames[p.role], p.index, m.n,
                  kBadNames[m.code >= 0 && m.code <= kChanged ? m.code : 0],
                  damageAt != 0
                      ? (" (damage at offset " + std::to_string(damageOffset) + ")").c_str()
                      : "");
        }
        p.depends.clear();
        break;
      case kFailure:
        ++counts.failures;
        break;
      case kLeak:
        leak = m.a;
        break;
      case kFreshAtOpen:
        freshAtOpen = true;
        break;
      case kCommitted:
        counts.committed += m.a;
        counts.lost += m.n;
        break;
      case kExcess:
        counts.maxExcess = std::max(counts.maxExcess, m.a);
        counts.excessBound = m.n;
        break;
      default:
        failure("unknown report from %s %d", kRoleNames[p.role], p.index);
    }
  }

  // Reads up to 256 reports of each child, waiting up to ms for the
  // first; how many it read.
  int pump(int ms) {
    std::vector<pollfd> fds;
    for (auto& p : procs) fds.push_back(pollfd{p->report->readFd(), POLLIN, 0});
    if (fds.empty()) {
      sleepMs(ms);
      return 0;
    }
    if (poll(fds.data(), fds.size(), ms) <= 0) return 0;
    int got = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      Msg m;
      for (int k = 0; k < 256 && procs[i]->report->receiveBytes(&m, sizeof m, 0); ++k, ++got)
        handle(*procs[i], m);
    }
    return got;
  }
  // Reads what the ended children left in their pipes, to the last report:
  // the checker is forked with what the soak knows then.
  void drain() {
    while (pump(0) > 0) {
    }
  }
  void runFor(int ms) {
    const std::uint64_t until = nowNs() + static_cast<std::uint64_t>(ms) * 1000000u;
    while (nowNs() < until) pump(1);
  }
  // Pumps until pred holds or ms passed; whether it held.
  template <class Pred>
  bool pumpUntil(Pred pred, int ms) {
    const std::uint64_t until = nowNs() + static_cast<std::uint64_t>(ms) * 1000000u;
    while (!pred()) {
      if (nowNs() >= until) return false;
      pump(1);
    }
    return true;
  }

  // The time is taken before the signal: a survivor may find the file
  // retired before this process runs again.
  void kill(Proc& p) {
    if (p.role == kWriter) {
      writers[p.index].killed = true;
      writers[p.index].killedAt = nowNs();
    }
    p.child->kill9();
    p.killed = true;
    ++counts.kills;
  }

  // Tells every child to stop and waits for all; a child still running
  // after the bound hangs and is killed.
  void stopAll(int boundMs) {
    for (auto& p : procs)
      if (!p->killed) p->control->send('q');
    const std::uint64_t until = nowNs() + static_cast<std::uint64_t>(boundMs) * 1000000u;
    for (;;) {
      bool running = false;
      for (auto& p : procs) {
        if (!p->child->running()) continue;
        const std::string how = p->child->wait(std::chrono::milliseconds(0));
        if (how == "timeout") {
          running = true;
        } else if (p->killed ? how != "signal 9" : how != "exit 0") {
          failure("%s %d ended with %s", kRoleNames[p->role], p->index, how.c_str());
        }
      }
      if (!running) break;
      if (nowNs() >= until) {
        for (auto& p : procs) {
          if (!p->child->running()) continue;
          failure("%s %d still running %d ms after it was told to stop: killed",
                  kRoleNames[p->role], p->index, boundMs);
          p->child->kill9();
          p->child->wait(std::chrono::milliseconds(5000));
        }
        break;
      }
      pump(2);
    }
    drain();
  }

  // A bad read is the soak's own damage exactly when the damaged byte lies
  // in the bytes that read depended on and the read of them ended after
  // the damage; where those bytes are not known, when the read ended after
  // the damage. The clock is the same in every process.
  bool ownDamage(const Proc& p, const Msg& m) const {
    if (info.kind != kDamage || damageAt == 0) return false;
    if (m.version == 0) return m.t >= damageAt;
    if (p.depends.size() != m.version) return false;
    for (const Proc::Depends& d : p.depends)
      if (d.from <= damageOffset && damageOffset < d.to && d.t >= damageAt) return true;
    return false;
  }

  void execute();
  void inject();
  bool retirementAllowed() const;
  int verify();
};

void Run::execute() {
  const std::uint64_t runSeed = rng();
  std::mt19937_64 seeds(runSeed);
  if (info.kind == kHolderDeaths) {
    const RunInfo& run = info;
    const std::uint64_t s = seeds();
    Proc& p = start(kWriter, 0, [&run, s](const Pipe& report, const Pipe& control) {
      return deathsMain(run, s, report, control);
    });
    // A few seconds on a quiet machine; the bound is for a loaded one.
    if (!pumpUntil([&p] { return p.ready; }, 10 * kVerifyBoundMs))
      failure("the holder deaths did not end in time");
    stopAll(kVerifyBoundMs);
    ++counts.runs;
    return;
  }
  int point = 0, skip = 0;
  if (info.kind == kKillInLock) {
    const Point& p = kPoints[rng() % (sizeof kPoints / sizeof kPoints[0])];
    point = p.point;
    skip = p.maxSkip == 0 ? 0 : static_cast<int>(rng() % (p.maxSkip + 1));
    victim = static_cast<int>(rng() % kWriters);
    parkPoint = point;
  } else if (info.kind == kKillRandom) {
    victim = static_cast<int>(rng() % kWriters);
  }
  const RunInfo& run = info;
  auto startWriter = [&](int w) {
    const std::uint64_t s = seeds();
    const int pp = w == victim ? point : 0;
    const int sk = w == victim ? skip : 0;
    start(kWriter, w, [&run, w, s, pp, sk](const Pipe& report, const Pipe& control) {
      return writerMain(run, w, s, report, control, pp, sk);
    });
  };
  auto startOthers = [&] {
    for (int w = 0; w < kWriters; ++w)
      if (w != victim || point != cache_seam::kInHeaderSetup) startWriter(w);
    for (int r = 0; r < kReaders; ++r) {
      const std::uint64_t s = seeds();
      start(kReader, r, [&run, r, s](const Pipe& report, const Pipe& control) {
        return readerMain(run, r, s, report, control);
      });
    }
    if (info.kind == kDeadLists) {
      for (int h = 0; h < kHolders; ++h) {
        const std::uint64_t s = seeds();
        start(kHolder, h, [&run, h, s](const Pipe& report, const Pipe& control) {
          return holderMain(run, h, s, report, control);
        });
      }
    }
  };

  if (point == cache_seam::kInHeaderSetup) {
    // The victim sets up the new file alone and is killed inside it.
    startWriter(victim);
    inject();
    startOthers();
  } else {
    startOthers();
    runFor(20 + static_cast<int>(rng() % 150));
    inject();
  }
  runFor(20 + static_cast<int>(rng() % 150));
  stopAll(kStopBoundMs);
  verify();
}

Proc* findProc(std::vector<std::unique_ptr<Proc>>& procs, Role role, int index) {
  for (auto& p : procs)
    if (p->role == role && p->index == index) return p.get();
  return nullptr;
}

void Run::inject() {
  switch (info.kind) {
    case kKillRandom:
      kill(*findProc(procs, kWriter, victim));
      break;
    case kKillInLock: {
      Proc& p = *findProc(procs, kWriter, victim);
      parkReached = pumpUntil([&p] { return p.parked != 0; }, kParkBoundMs);
      kill(p);
      break;
    }
    case kRecreate: {
      const RunInfo& run = info;
      Proc& c = start(kRecreator, 0, [&run](const Pipe& report, const Pipe& control) {
        return recreatorMain(run, report, control);
      });
      if (!pumpUntil([&c] { return c.ready; }, kStopBoundMs))
        failure("the file was not recreated in time");
      break;
    }
    case kDamage: {
      const int fd = ::open(info.path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) {
        failure("the file could not be opened to damage it");
        break;
      }
      struct stat st;
      std::uint64_t end = 0;
      if (fstat(fd, &st) != 0 || pread(fd, &end, 8, 24) != 8) end = 0;
      const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
      if (end > size) end = size;
      damageOffset = rng() % 2 == 0 || end <= 80 ? rng() % 80 : 80 + rng() % (end - 80);
      unsigned char byte = 0;
      damageAt = nowNs();
      if (pread(fd, &byte, 1, static_cast<off_t>(damageOffset)) == 1) {
        byte = static_cast<unsigned char>(byte ^ (1 + rng() % 255));
        if (pwrite(fd, &byte, 1, static_cast<off_t>(damageOffset)) != 1)
          failure("damage not written");
      }
      close(fd);
      break;
    }
    case kDeadLists:
      for (int h = 0; h < kHolders; ++h) {
        Proc& p = *findProc(procs, kHolder, h);
        if (!pumpUntil([&p] { return p.ready; }, kStopBoundMs))
          failure("holder %d took no lists in time", h);
        for (const auto& l : p.lists) holderBound += l.second;
        kill(p);
      }
      break;
    case kHolderDeaths:  // runs on its own (execute)
    case kKinds:
      break;
  }
}

// A whole file may go only where the soak removed or damaged it: a kill
// inside a change costs that change only.
bool Run::retirementAllowed() const {
  switch (info.kind) {
    case kRecreate:
    case kDamage:
      return true;
    default:
      return false;
  }
}

// A fresh process checks the file against what the writers reported.
int Run::verify() {
  const Run& self = *this;
  Proc& v = start(kVerifier, 0, [&self](const Pipe& report, const Pipe&) {
    childSetup(std::string(kKindNames[self.info.kind]) + " run " + std::to_string(self.info.index) +
               " checker");
    Reporter rep{&report};
    const std::string& path = self.info.path;
    const bool damageRun = self.info.kind == kDamage;
    const std::vector<unsigned char> bytesBefore = cachetest::readFile(path);
    const OpenWatch watch(path);
    CachePtr c = openCache(path);
    if (!c) {
      // Another layout is left to its owner, byte for byte.
      const bool foreign = damageRun && self.damageOffset >= 61 && self.damageOffset < 69;
      if (!foreign) {
        fail(rep, "the cache could not be opened");
      } else if (cachetest::readFile(path) != bytesBefore) {
        fail(rep, "a file of another layout was changed");
      }
      return 0;
    }
    const bool fresh = !watch.existed || watch.retired();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) st.st_size = 0;
    if (fresh) rep.send(kFreshAtOpen);
    if (st.st_size > static_cast<off_t>(kMaxFile))
      fail(rep, "the file grew to %lld bytes", static_cast<long long>(st.st_size));

    std::map<std::uint64_t, std::uint64_t> found;  // key -> version
    std::uint64_t verified = 0;
    {
      HeldList held;
      held.list = c->getList();
      held.acquiredAt = nowNs();
      if (!held.list) {
        if (!damageRun) fail(rep, "getList refused");
      } else {
        for (auto slot = held.list->begin(); slot != held.list->end(); ++slot) {
          const QRLEnvCoreBasic* record = held.list->getRecord(slot);
          const Look l = inspect(record, slot);
          if (l.bad != kGood) {
            reportBad(rep, held, slot, record, l.bad, l.n);
            continue;
          }
          ++verified;
          found[l.n] = l.version;
        }
      }
    }
    rep.send(kVerified, 0, 0, 0, verified);

    if (damageRun) {
      // Whatever the damage was, the cache works again.
      for (int attempt = 0;; ++attempt) {
        std::mt19937_64 r(1);
        const QRLEID id = cachetest::key(kVerifierKey);
        const cachetest::Source src{makeImage(kVerifierKey, 1, 600, r), 0};
        int rc = c ? c->insert(id, src) : -7;
        if (rc == -5) rc = c->update(id, src);
        const boost::shared_ptr<QRLEnvCoreBasic> copy = rc == 0 ? c->getCopy(id) : nullptr;
        if (copy && inspect(copy.get(), &id).bad == kGood) break;
        if (attempt == 3) {
          fail(rep, "the cache does not work after the damage at offset %" PRIu64 " (%d)",
               self.damageOffset, rc);
          break;
        }
        c = openCache(path);
      }
      return 0;
    }

    const cachetest::FileReport checked = cachetest::checkPath(path);
    if (!checked.error.empty()) fail(rep, "the file checker found: %s", checked.error.c_str());

    // A whole file retired after the victim died takes its records with it.
    bool retiredAfterDeath = fresh;
    if (self.victim >= 0) {
      for (std::uint64_t t : self.retiredAt)
        if (t > self.writers[self.victim].killedAt) retiredAfterDeath = true;
    }
    if ((fresh || !self.retiredAt.empty()) && !self.retirementAllowed())
      fail(rep, "the file was retired though only processes of the cache died");
    std::uint64_t committed = 0, lost = 0;

    for (int w = 0; w < kWriters; ++w) {
      const WriterState& ws = self.writers[w];
      const bool gone = fresh || (ws.killed && retiredAfterDeath);
      for (std::uint64_t k = 0; k < kKeysPerWriter; ++k) {
        const std::uint64_t n = w * kKeySpan + k;
        const auto f = found.find(n);
        const auto m = ws.model.find(n);
        const bool inFlight = ws.killed && ws.pending && ws.pendingN == n &&
                              ws.pendingOp != kListAcquire && ws.pendingOp != kListRelease;
        if (gone) {
          if (f != found.end())
            fail(rep, "writer %d key %" PRIu64 " survived the retirement of its file", w, n);
          continue;
        }
        if (inFlight) {
          // Committed or not, both are right.
          const bool asBefore =
              m == ws.model.end() ? f == found.end() : f != found.end() && f->second == m->second;
          const bool asAfter = ws.pendingOp == 'r'
                                   ? f == found.end()
                                   : f != found.end() && f->second == ws.pendingVersion;
          if (!asBefore && !asAfter)
            fail(rep, "writer %d key %" PRIu64 " cut short: neither before nor after", w, n);
          continue;
        }
        if (m != ws.model.end()) ++committed;
        if (m != ws.model.end() && f == found.end()) ++lost;
        if (m == ws.model.end() && f != found.end()) {
          fail(rep,
               "writer %d key %" PRIu64 " present (version %" PRIu64
               "), never committed or removed",
               w, n, f->second);
        } else if (m != ws.model.end() && f == found.end()) {
          fail(rep, "writer %d key %" PRIu64 " version %" PRIu64 " committed and lost", w, n,
               m->second);
        } else if (m != ws.model.end() && f->second != m->second) {
          fail(rep, "writer %d key %" PRIu64 ": version %" PRIu64 " committed, %" PRIu64 " found",
               w, n, m->second, f->second);
        }
      }
    }
    rep.send(kCommitted, 0, lost, 0, committed);
    for (auto it = found.begin(); it != found.end(); ++it) {
      if (it->first / kKeySpan >= static_cast<std::uint64_t>(kWriters) ||
          it->first % kKeySpan >= kKeysPerWriter)
        fail(rep, "a key no writer owns: %" PRIu64, it->first);
    }

    // Leaked heap space, with no list open here.
    const std::uint64_t total = c->getTotalAllocatedSize();
    const std::uint64_t achievable = c->getAchiveableSize();
    if (achievable == 0 || total < achievable) {
      fail(rep, "heap accounting: %" PRIu64 " allocated, %" PRIu64 " achievable", total,
           achievable);
      return 0;
    }
    const std::uint64_t leaked = total - achievable;
    rep.send(kLeak, 0, 0, 0, leaked);
    // The checker's open gave back whatever dead processes kept counted.
    const std::uint64_t bound = 0;
    if (leaked > bound)
      fail(rep, "%" PRIu64 " heap bytes leaked, at most %" PRIu64 " may stay counted", leaked,
           bound);
    return 0;
  });
  (void)v;
  std::vector<std::unique_ptr<Proc>> others;
  // Only the checker is waited for now; the others have ended.
  const std::uint64_t until = nowNs() + static_cast<std::uint64_t>(kVerifyBoundMs) * 1000000u;
  Proc& checker = *procs.back();
  for (;;) {
    pump(2);
    const std::string how = checker.child->wait(std::chrono::milliseconds(0));
    if (how != "timeout") {
      if (how != "exit 0") failure("the checker ended with %s", how.c_str());
      break;
    }
    if (nowNs() >= until) {
      failure("the checker still running after %d ms: killed", kVerifyBoundMs);
      checker.child->kill9();
      checker.child->wait(std::chrono::milliseconds(5000));
      break;
    }
  }
  drain();
  if (freshAtOpen || !retiredAt.empty() || info.kind == kRecreate) ++counts.retirements;
  ++counts.runs;
  if (verbose) {
    std::printf(
        "run %d %s: victim %d point %d reached %d pending %d, retired %zu fresh %d, leak %" PRIu64
        "%s\n",
        info.index, kKindNames[info.kind], victim, parkPoint, parkReached ? 1 : 0,
        victim >= 0 && writers[victim].pending ? 1 : 0, retiredAt.size(), freshAtOpen ? 1 : 0, leak,
        info.kind == kDamage ? (" damage at " + std::to_string(damageOffset)).c_str() : "");
    const std::uint64_t killedAt = victim >= 0 ? writers[victim].killedAt : 0;
    for (std::size_t i = 0; i < retiredAt.size(); ++i)
      std::printf("  retired by %s at %+.3f ms from the kill\n", retiredBy[i].c_str(),
                  (static_cast<double>(retiredAt[i]) - static_cast<double>(killedAt)) / 1e6);
  }
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: qrl_cache_soak [--seconds N] [--seed S] [--dir D] [--verbose]\n");
  return 2;
}

int soakMain(int argc, char** argv) {
  double seconds = 60;
  std::uint64_t seed =
      std::random_device()() ^ (static_cast<std::uint64_t>(std::time(nullptr)) << 20);
  std::string base = ::testing::TempDir();
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verbose") {
      verbose = true;
    } else if (i + 1 < argc && a == "--seconds") {
      seconds = std::atof(argv[++i]);
    } else if (i + 1 < argc && a == "--seed") {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (i + 1 < argc && a == "--dir") {
      base = std::string(argv[++i]) + "/";
    } else {
      return usage();
    }
  }
  std::string tmpl = base + "qrl-soak-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::fprintf(stderr, "no scratch folder under %s: %s\n", base.c_str(), std::strerror(errno));
    return 2;
  }
  const std::string dir = tmpl;
  std::printf("cache soak: seed %" PRIu64 ", %.0f s, %d writers, %d readers per run, in %s\n", seed,
              seconds, kWriters, kReaders, dir.c_str());
  std::fflush(stdout);
  std::mt19937_64 rng(seed);
  Counts counts[kKinds];
  const std::uint64_t began = nowNs();
  const std::uint64_t until = began + static_cast<std::uint64_t>(seconds * 1e9);
  for (int index = 0; nowNs() < until; ++index) {
    const Kind kind = static_cast<Kind>(rng() % kKinds);
    RunInfo info;
    info.kind = kind;
    info.index = index;
    const std::string runDir = dir + "/run" + std::to_string(index);
    if (mkdir(runDir.c_str(), 0700) != 0) {
      std::fprintf(stderr, "cannot make %s\n", runDir.c_str());
      return 2;
    }
    info.path = runDir + "/cache";
    {
      Run run(info, rng, verbose, counts[kind]);
      run.execute();
    }
    std::fflush(stdout);
    std::error_code ignored;
    std::filesystem::remove_all(runDir, ignored);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::uint64_t failures = 0, runs = 0;
  for (int k = 0; k < kKinds; ++k) {
    const Counts& c = counts[k];
    std::printf("%-13s runs %5" PRIu64 "  kills %5" PRIu64 "  records verified %10" PRIu64
                "  recoveries %6" PRIu64 "  retirements %5" PRIu64 "  damage found %5" PRIu64
                "  committed %7" PRIu64 " lost %" PRIu64 "  failures %" PRIu64,
                kKindNames[k], c.runs, c.kills, c.verified, c.recoveries, c.retirements, c.damage,
                c.committed, c.lost, c.failures);
    if (k == kHolderDeaths)
      std::printf("  used beyond live at most %" PRIu64 " of bound %" PRIu64, c.maxExcess,
                  c.excessBound);
    std::printf("\n");
    failures += c.failures;
    runs += c.runs;
  }
  std::printf("cache soak: seed %" PRIu64 ", %" PRIu64 " runs in %.1f s, %" PRIu64 " failures\n",
              seed, runs, static_cast<double>(nowNs() - began) / 1e9, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace soak
}  // namespace QRL

int main(int argc, char** argv) { return QRL::soak::soakMain(argc, argv); }
