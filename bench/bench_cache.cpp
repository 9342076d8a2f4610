// The shared environment cache beside the stores its users would otherwise
// pick, on the same records in one run: an in-process sorted std::vector,
// LMDB (when its package is found) and a boost::interprocess::map in a
// managed_mapped_file under its named mutex.
//
// Records are environment images as the library writes them (a QRLEnv
// over a configuration with OS, addresses and names, 400 B to 4 KiB drawn
// log-uniformly), keyed by EID, in populations of 1,000 and 100,000. A
// child process writes every shared store; this process then reads them,
// so our cache is read from a second process. Every case first checks that
// all stores return the same bytes for a sample of keys.
//
// Cases, per population (name: cache/<case>/<records>/<store>):
//   lookup         random keys, copy out the record: ours through a held
//                  list (a new one every 1,000 lookups), LMDB mdb_get in a
//                  read-only transaction renewed as often, the vector by
//                  lower_bound, Boost under its named mutex
//   lookup-locked  ours getCopy (lock, copy), LMDB one transaction per
//                  lookup; for information
//   list           one walk over all records reading each one's length
//   insert, update one writer, one operation per call; LMDB one write
//                  transaction per operation with MDB_NOSYNC
//   scaling-R      R reader processes doing list (or read transaction)
//                  lookups while one writer process updates 1,000 records
//                  a second; the time is per lookup per reader, and the
//                  share of reader time spent taking and releasing lists
//                  is counted beside it (where lock waits show)
//   hold-*         ours only: how long a write holds the file lock (p50,
//                  p99), through the cache's test seam (see holdTime)
// The program prints each goal beside its ratio after the runs.

#include <QRLCore/QRLCacheLogic.h>
#include <QRLCore/internal/QRLCacheSeam.h>
#include <QRLFunctionalityCore/QRLEnv.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLEnvConfig.h>
#include <QRLFunctionalityCore/internal/QRLEnvAccess.h>
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <boost/interprocess/allocators/allocator.hpp>
#include <boost/interprocess/containers/map.hpp>
#include <boost/interprocess/containers/vector.hpp>
#include <boost/interprocess/managed_mapped_file.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/BenchStats.h"
#include "support/FastestReporter.h"

#if QRL_BENCH_HAVE_LMDB
#include <lmdb.h>
#endif

namespace QRL {
namespace bench {
namespace {

namespace bip = boost::interprocess;

typedef QRLCacheLogic<QRLEID, QRLEnvCoreBasic, QRLMappedMemoryManager> Cache;

// The environment cache's own limits.
constexpr std::uint64_t kMaxRecordBytes = 0x1000000;
constexpr std::uint64_t kMaxOpenLists = 16;
constexpr std::uint64_t kMaxFileBytes = 0x40000000;

constexpr int kProbes = 4096;               // random hits, the same for every store
constexpr int kSample = 256;                // keys every case compares across stores first
constexpr int kLookupsPerList = 1000;       // a reader takes a new list this often
constexpr int kWriteOps = 2000;             // inserts or updates per repetition
constexpr int kWriterRate = 1000;           // updates per second during the scaling runs
constexpr std::size_t kOutBytes = 1 << 16;  // the reader's buffer; records are below 5 KiB
constexpr std::uint64_t kCountBytes = 4;    // a stored record's own count, see sameBytes

// Set from the command line: a run for the least time (the CTest smoke run)
// uses small populations and short scaling runs.
bool g_quick = false;
double scalingSeconds() { return g_quick ? 0.02 : 0.5; }
// Writes per repetition: few in the quick run, where the sanitizer trees
// make each one slow.
int writeOps() { return g_quick ? 200 : kWriteOps; }

std::uint64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

// A cheap generator for the readers' keys, the same for every store.
struct XorShift {
  std::uint64_t s;
  explicit XorShift(std::uint64_t seed) : s(seed | 1) {}
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

// ------------------------------------------------------------- records

struct Record {
  QRLEID key;
  std::vector<unsigned char> image;
};

// The value source the cache takes: a ready image.
struct ImageSource {
  const std::vector<unsigned char>* image;
  int getBuffer(const void** buffer, std::uint64_t* length, const void*) const {
    *buffer = image->data();
    *length = image->size();
    return 0;
  }
};

typedef QRLOptionalProperty<std::string> Text;

// An environment whose image is about `target` bytes: names, OS, one to
// four addresses, name servers and search domains, and a description that
// makes up the rest.
std::vector<unsigned char> buildImage(const QRLEID& eid, std::uint64_t serial, std::size_t target,
                                      std::mt19937_64& rng) {
  boost::shared_ptr<QRLEnvConfig> config(new QRLEnvConfig());
  const std::string id = std::to_string(serial);
  config->setName(Text("env-" + id));
  config->setHostname(Text("host" + id + ".example.net"));
  config->setDomain(Text("example.net"));
  config->setArchitecture(Text("x86_64"));
  config->setOS(QRLOS("linux", "Debian GNU/Linux", "12.8", "6.1.0-28-amd64"));
  std::vector<QRLIPAddress> addresses;
  const int count = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < count; ++i) {
    addresses.push_back(QRLIPAddress("10." + std::to_string(rng() % 256) + "." +
                                     std::to_string(rng() % 256) + "." +
                                     std::to_string(1 + rng() % 254) + "/24"));
  }
  if (rng() % 2 == 0)
    addresses.push_back(QRLIPAddress("fd00::" + std::to_string(serial % 9999), 64));
  config->setAddresses(QRLOptionalProperty<std::vector<QRLIPAddress> >(addresses));
  config->setNameservers(QRLOptionalProperty<std::vector<std::string> >(
      std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  config->setSearchDomains(QRLOptionalProperty<std::set<std::string> >(
      std::set<std::string>{"example.net", "corp.example.net"}));
  // What the fields above take, measured once on this shape.
  constexpr std::size_t kBase = 520;
  if (target > kBase + 16) {
    std::string text(target - kBase, ' ');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    config->setDescription(Text(text));
  }
  QRLEnv env(eid, config);
  env.setStatus(QRLEnvStatus());
  const void* buffer = nullptr;
  std::uint64_t length = 0;
  if (QRLEnvAccess::getBuffer(env, &buffer, &length) != 0 || buffer == nullptr) return {};
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  return std::vector<unsigned char>(bytes, bytes + length);
}

// Sizes drawn log-uniformly between 400 B and 4 KiB.
std::vector<Record> buildRecords(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Record> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Record r;
    r.key = QRLEID(QRLGUID(static_cast<std::int64_t>(rng()), static_cast<std::int64_t>(rng())));
    const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    const std::size_t target = static_cast<std::size_t>(400.0 * std::pow(4096.0 / 400.0, u));
    r.image = buildImage(r.key, seed * 1000000 + i, target, rng);
    out.push_back(std::move(r));
  }
  return out;
}

// A stored record starts with its own count (the cache sets it, a
// private copy keeps it); every other byte is the image as given.
bool sameBytes(const void* stored, std::uint64_t length, const std::vector<unsigned char>& image) {
  return stored != nullptr && length == image.size() &&
         std::memcmp(static_cast<const unsigned char*>(stored) + kCountBytes,
                     image.data() + kCountBytes, length - kCountBytes) == 0;
}

// The length field pair of an image (configuration, virtual configuration).
std::uint64_t imageLength(const void* image) {
  std::uint64_t a, b;
  std::memcpy(&a, static_cast<const unsigned char*>(image) + 88, 8);
  std::memcpy(&b, static_cast<const unsigned char*>(image) + 96, 8);
  return QRLEnvCoreBasic::kEmptyLength + a + b;
}

// ---------------------------------------------------------- processes

// Runs fn in a forked child, which exits with its result.
pid_t spawn(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      rc = fn();
    } catch (...) {
    }
    _exit(rc);
  }
  return pid;
}

// True when the child ended with 0 before the deadline; kills it otherwise.
bool reap(pid_t pid, std::uint64_t deadlineNs) {
  if (pid <= 0) return false;
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (got < 0) return false;
    if (nowNs() > deadlineNs) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(2000);
  }
}

bool writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads n bytes by the deadline.
bool readAll(int fd, void* data, std::size_t n, std::uint64_t deadlineNs) {
  char* p = static_cast<char*>(data);
  while (n > 0) {
    const std::uint64_t now = nowNs();
    if (now >= deadlineNs) return false;
    pollfd pfd{fd, POLLIN, 0};
    const int ms = static_cast<int>((deadlineNs - now) / 1000000 + 1);
    if (poll(&pfd, 1, ms) <= 0) continue;
    const ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Blocks until the parent closes the write end of the start pipe.
void awaitStart(int fd) {
  char c;
  while (read(fd, &c, 1) > 0) {
  }
}

// What one process of a scaling run reports.
struct ChildReport {
  std::int64_t lookups = 0;
  std::int64_t elapsedNs = 0;
  std::int64_t wrong = 0;     // a record missing or not the one asked for
  std::int64_t failures = 0;  // a list, transaction or update refused
  std::int64_t updates = 0;
  std::int64_t listNs = 0;  // a reader's time taking and releasing lists (or transactions)
};

// ---------------------------------------------------- Boost.Interprocess

typedef bip::managed_mapped_file::segment_manager Segment;
typedef bip::allocator<unsigned char, Segment> ByteAllocator;
typedef bip::vector<unsigned char, ByteAllocator> Bytes;
typedef std::pair<const QRLEID, Bytes> BoostValue;
typedef bip::allocator<BoostValue, Segment> BoostAllocator;
typedef bip::map<QRLEID, Bytes, std::less<QRLEID>, BoostAllocator> BoostMap;

void boostPut(bip::managed_mapped_file& file, BoostMap& map, const Record& r) {
  Bytes bytes(r.image.begin(), r.image.end(), ByteAllocator(file.get_segment_manager()));
  map.emplace(r.key, boost::move(bytes));
}

// ---------------------------------------------------------------- LMDB

#if QRL_BENCH_HAVE_LMDB
struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi dbi = 0;

  // A writer opens with MDB_NOSYNC, like our cache, which does not sync
  // to disk per operation.
  bool open(const std::string& dir, bool readOnly) {
    if (mdb_env_create(&env) != 0) return false;
    mdb_env_set_mapsize(env, std::size_t(4) << 30);
    mdb_env_set_maxreaders(env, 64);
    const unsigned flags = readOnly ? MDB_RDONLY : MDB_NOSYNC;
    if (mdb_env_open(env, dir.c_str(), flags, 0600) != 0) return close();
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env, nullptr, readOnly ? MDB_RDONLY : 0, &txn) != 0) return close();
    const int rc = mdb_dbi_open(txn, nullptr, 0, &dbi);
    if (rc != 0 || mdb_txn_commit(txn) != 0) return close();
    return true;
  }
  bool close() {
    if (env != nullptr) mdb_env_close(env);
    env = nullptr;
    return false;
  }
  static MDB_val keyOf(const QRLEID& k) {
    MDB_val v;
    v.mv_size = sizeof k;
    v.mv_data = const_cast<QRLEID*>(&k);
    return v;
  }
  // One write transaction.
  bool put(const Record& r) {
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(env, nullptr, 0, &txn) != 0) return false;
    MDB_val k = keyOf(r.key);
    MDB_val v{r.image.size(), const_cast<unsigned char*>(r.image.data())};
    if (mdb_put(txn, dbi, &k, &v, 0) != 0) {
      mdb_txn_abort(txn);
      return false;
    }
    return mdb_txn_commit(txn) == 0;
  }
};
#endif

// ----------------------------------------------------------- population

// N records in every store. The stores are written by a child process.
class Population {
 public:
  explicit Population(std::size_t n) : m_n(n) {}
  ~Population() {
    m_cache.reset();
    m_boostFile.reset();
    if (!m_mutexName.empty()) bip::named_mutex::remove(m_mutexName.c_str());
#if QRL_BENCH_HAVE_LMDB
    m_lmdb.close();
#endif
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }
  Population(const Population&) = delete;
  Population& operator=(const Population&) = delete;

  // Builds on first use; the error, empty when all is well.
  const std::string& ready() {
    if (!m_built) {
      m_built = true;
      m_error = build();
    }
    return m_error;
  }

  std::size_t size() const { return m_n; }
  const std::string& cachePath() const { return m_cachePath; }
  const std::string& lmdbDir() const { return m_lmdbDir; }
  const std::vector<Record>& records() const { return m_records; }
  const std::vector<Record>& extra() const { return m_extra; }
  const Record& probe(std::size_t i) const { return m_records[m_probes[i % kProbes]]; }
  Cache& cache() { return *m_cache; }
  unsigned char* out() { return m_out.data(); }

  // The in-process vector: the record with that key, or null.
  const std::vector<unsigned char>* vectorFind(const QRLEID& key) const {
    const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                     [](const std::pair<QRLEID, std::vector<unsigned char> >& e,
                                        const QRLEID& k) { return e.first < k; });
    return it != m_sorted.end() && !(key < it->first) ? &it->second : nullptr;
  }
  const std::vector<std::pair<QRLEID, std::vector<unsigned char> > >& sorted() const {
    return m_sorted;
  }

  BoostMap& boostMap() { return *m_boostMap; }
  bip::named_mutex& boostMutex() { return *m_boostMutex; }
  bip::managed_mapped_file& boostFile() { return *m_boostFile; }

#if QRL_BENCH_HAVE_LMDB
  Lmdb& lmdb() { return m_lmdb; }
  // LMDB's handle is used only in the process that opened it: closed
  // while children that open their own run.
  void closeLmdb() { m_lmdb.close(); }
  bool reopenLmdb() { return m_lmdb.open(m_lmdbDir, false); }
#endif

  // Every store returns the same bytes for these records; else what
  // differs.
  std::string agree(const std::vector<const Record*>& sample) {
    Cache::ValuesListPtr list = m_cache->getList();
    if (!list) return "ours: no list";
#if QRL_BENCH_HAVE_LMDB
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(m_lmdb.env, nullptr, MDB_RDONLY, &txn) != 0) return "lmdb: no transaction";
#endif
    std::string error;
    for (const Record* r : sample) {
      const QRLEnvCoreBasic* held = list->find(r->key);
      const boost::shared_ptr<QRLEnvCoreBasic> copy = m_cache->getCopy(r->key);
      const std::vector<unsigned char>* v = vectorFind(r->key);
      if (!held || !sameBytes(held, held->length(), r->image)) error = "ours (list) differs";
      if (!copy || !sameBytes(copy.get(), copy->length(), r->image))
        error = "ours (getCopy) differs";
      if (!v || *v != r->image) error = "vector differs";
      {
        bip::scoped_lock<bip::named_mutex> lock(*m_boostMutex);
        const auto it = m_boostMap->find(r->key);
        if (it == m_boostMap->end() || it->second.size() != r->image.size() ||
            std::memcmp(it->second.data(), r->image.data(), r->image.size()) != 0)
          error = "boost differs";
      }
#if QRL_BENCH_HAVE_LMDB
      MDB_val k = Lmdb::keyOf(r->key), val;
      if (mdb_get(txn, m_lmdb.dbi, &k, &val) != 0 || val.mv_size != r->image.size() ||
          std::memcmp(val.mv_data, r->image.data(), r->image.size()) != 0)
        error = "lmdb differs";
#endif
      if (!error.empty()) break;
    }
#if QRL_BENCH_HAVE_LMDB
    mdb_txn_abort(txn);
#endif
    return error;
  }
  std::string agree() {
    std::vector<const Record*> sample;
    for (int i = 0; i < kSample; ++i) sample.push_back(&probe(static_cast<std::size_t>(i) * 7));
    return agree(sample);
  }

 private:
  std::string build() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qrl-bench-cache-XXXXXX").string();
    if (mkdtemp(&tmpl[0]) == nullptr) return "no scratch folder";
    m_dir = tmpl;
    m_cachePath = m_dir + "/cache";
    m_lmdbDir = m_dir + "/lmdb";
    m_boostPath = m_dir + "/boost";
    m_mutexName = "qrl-bench-cache-" + std::to_string(getpid()) + "-" + std::to_string(m_n);
    std::filesystem::create_directory(m_lmdbDir);
    bip::named_mutex::remove(m_mutexName.c_str());

    m_records = buildRecords(m_n, 7 + m_n);
    m_extra = buildRecords(kWriteOps, 11 + m_n);
    std::uint64_t bytes = 0;
    for (const auto* set : {&m_records, &m_extra}) {
      for (const Record& r : *set) {
        if (r.image.size() < QRLEnvCoreBasic::kEmptyLength) return "an image could not be built";
        bytes += r.image.size();
      }
    }
    std::vector<std::size_t> sizes;
    for (const Record& r : m_records) sizes.push_back(r.image.size());
    std::sort(sizes.begin(), sizes.end());
    std::printf("cache: %zu records of %zu to %zu bytes (median %zu) in %s\n", m_n, sizes.front(),
                sizes.back(), sizes[sizes.size() / 2], m_dir.c_str());
    std::fflush(stdout);

    // Boost's segment: the images, their map nodes and room to spare.
    const std::uint64_t boostBytes = (bytes * 2 + m_n * 256 + (std::uint64_t(8) << 20));
    const pid_t writer = spawn([&]() -> int {
      {
        boost::intrusive_ptr<Cache> c = Cache::createInstance(
            m_cachePath, false, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes);
        if (!c) return 2;
        for (const Record& r : m_records) {
          if (c->insert(r.key, ImageSource{&r.image}) != 0) return 3;
        }
      }
#if QRL_BENCH_HAVE_LMDB
      {
        Lmdb db;
        if (!db.open(m_lmdbDir, false)) return 4;
        MDB_txn* txn = nullptr;
        if (mdb_txn_begin(db.env, nullptr, 0, &txn) != 0) return 4;
        for (const Record& r : m_records) {
          MDB_val k = Lmdb::keyOf(r.key);
          MDB_val v{r.image.size(), const_cast<unsigned char*>(r.image.data())};
          if (mdb_put(txn, db.dbi, &k, &v, 0) != 0) return 4;
        }
        if (mdb_txn_commit(txn) != 0) return 4;
        db.close();
      }
#endif
      bip::named_mutex mutex(bip::create_only, m_mutexName.c_str());
      bip::managed_mapped_file file(bip::create_only, m_boostPath.c_str(), boostBytes);
      BoostMap* map = file.construct<BoostMap>("records")(
          std::less<QRLEID>(), BoostAllocator(file.get_segment_manager()));
      bip::scoped_lock<bip::named_mutex> lock(mutex);
      for (const Record& r : m_records) boostPut(file, *map, r);
      return 0;
    });
    if (!reap(writer, nowNs() + 600ull * 1000000000u)) return "the writer process failed";

    m_cache = Cache::createInstance(m_cachePath, false, true, kMaxRecordBytes, kMaxOpenLists,
                                    kMaxFileBytes);
    if (!m_cache) return "ours: cannot open the cache";
#if QRL_BENCH_HAVE_LMDB
    if (!m_lmdb.open(m_lmdbDir, false)) return "lmdb: cannot open";
#endif
    try {
      m_boostMutex.reset(new bip::named_mutex(bip::open_only, m_mutexName.c_str()));
      m_boostFile.reset(new bip::managed_mapped_file(bip::open_only, m_boostPath.c_str()));
    } catch (const std::exception&) {
      return "boost: cannot open";
    }
    m_boostMap = m_boostFile->find<BoostMap>("records").first;
    if (m_boostMap == nullptr || m_boostMap->size() != m_n) return "boost: no map";

    // The vector's images are blocks of their own, made in the writer's order.
    m_sorted.reserve(m_n);
    for (const Record& r : m_records) m_sorted.emplace_back(r.key, r.image);
    std::sort(m_sorted.begin(), m_sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < m_sorted.size(); ++i) {
      if (!(m_sorted[i - 1].first < m_sorted[i].first)) return "duplicate keys";
    }
    std::mt19937_64 rng(3);
    for (int i = 0; i < kProbes; ++i) m_probes.push_back(rng() % m_n);
    m_out.assign(kOutBytes, 0);
    return agree();
  }

  std::size_t m_n;
  bool m_built = false;
  std::string m_error;
  std::string m_dir, m_cachePath, m_lmdbDir, m_boostPath, m_mutexName;
  std::vector<Record> m_records;
  std::vector<Record> m_extra;  // keys not stored, for the insert cases
  std::vector<std::size_t> m_probes;
  std::vector<unsigned char> m_out;
  boost::intrusive_ptr<Cache> m_cache;
  std::vector<std::pair<QRLEID, std::vector<unsigned char> > > m_sorted;
  std::unique_ptr<bip::named_mutex> m_boostMutex;
  std::unique_ptr<bip::managed_mapped_file> m_boostFile;
  BoostMap* m_boostMap = nullptr;
#if QRL_BENCH_HAVE_LMDB
  Lmdb m_lmdb;
#endif
};

std::map<std::size_t, std::unique_ptr<Population> >& populations() {
  static std::map<std::size_t, std::unique_ptr<Population> > all;
  return all;
}

// The population, built and checked; null (the case skipped) otherwise.
Population* prepared(benchmark::State& state, std::size_t n) {
  std::unique_ptr<Population>& p = populations()[n];
  if (!p) p.reset(new Population(n));
  const std::string& built = p->ready();
  if (!built.empty()) {
    state.SkipWithError(built.c_str());
    return nullptr;
  }
  const std::string agreed = p->agree();
  if (!agreed.empty()) {
    state.SkipWithError(agreed.c_str());
    return nullptr;
  }
  return p.get();
}

// -------------------------------------------------------------- lookups

void lookupOurs(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  Cache::ValuesListPtr list = p->cache().getList();
  std::size_t i = 0;
  int held = 0;
  for (auto _ : state) {
    if (++held == kLookupsPerList) {
      list.reset();
      list = p->cache().getList();
      held = 0;
    }
    if (!list) return state.SkipWithError("no list");
    const QRLEnvCoreBasic* r = list->find(p->probe(i++).key);
    if (r == nullptr) return state.SkipWithError("missing");
    std::memcpy(p->out(), r, r->length());
    benchmark::ClobberMemory();
  }
}

void lookupVector(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::vector<unsigned char>* r = p->vectorFind(p->probe(i++).key);
    if (r == nullptr) return state.SkipWithError("missing");
    std::memcpy(p->out(), r->data(), r->size());
    benchmark::ClobberMemory();
  }
}

void lookupBoost(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    bip::scoped_lock<bip::named_mutex> lock(p->boostMutex());
    const auto it = p->boostMap().find(p->probe(i++).key);
    if (it == p->boostMap().end()) return state.SkipWithError("missing");
    std::memcpy(p->out(), it->second.data(), it->second.size());
    benchmark::ClobberMemory();
  }
}

void getCopyOurs(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const boost::shared_ptr<QRLEnvCoreBasic> copy = p->cache().getCopy(p->probe(i++).key);
    if (!copy) return state.SkipWithError("missing");
    benchmark::DoNotOptimize(copy.get());
  }
}

#if QRL_BENCH_HAVE_LMDB
void lookupLmdb(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  Lmdb& db = p->lmdb();
  MDB_txn* txn = nullptr;
  if (mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) != 0) return state.SkipWithError("txn");
  std::size_t i = 0;
  int held = 0;
  bool failed = false;
  for (auto _ : state) {
    if (++held == kLookupsPerList) {
      mdb_txn_reset(txn);
      held = 0;
      if (mdb_txn_renew(txn) != 0) {
        failed = true;
        break;
      }
    }
    MDB_val k = Lmdb::keyOf(p->probe(i++).key), v;
    if (mdb_get(txn, db.dbi, &k, &v) != 0) {
      failed = true;
      break;
    }
    std::memcpy(p->out(), v.mv_data, v.mv_size);
    benchmark::ClobberMemory();
  }
  mdb_txn_abort(txn);
  if (failed) state.SkipWithError("lmdb get");
}

void getCopyLmdb(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  Lmdb& db = p->lmdb();
  std::size_t i = 0;
  for (auto _ : state) {
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) != 0) return state.SkipWithError("txn");
    MDB_val k = Lmdb::keyOf(p->probe(i++).key), v;
    const int rc = mdb_get(txn, db.dbi, &k, &v);
    if (rc == 0) std::memcpy(p->out(), v.mv_data, v.mv_size);
    mdb_txn_abort(txn);
    if (rc != 0) return state.SkipWithError("lmdb get");
    benchmark::ClobberMemory();
  }
}
#endif

// --------------------------------------------------------------- walks

// One walk sums every record's length read from the record itself; all
// stores give the same sum.
std::uint64_t expectedSum(const Population& p) {
  std::uint64_t sum = 0;
  for (const Record& r : p.records()) sum += r.image.size();
  return sum;
}

void listOurs(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::uint64_t expected = expectedSum(*p);
  for (auto _ : state) {
    Cache::ValuesListPtr list = p->cache().getList();
    if (!list) return state.SkipWithError("no list");
    std::uint64_t sum = 0;
    for (const auto* slot = list->begin(); slot != list->end(); ++slot) {
      const QRLEnvCoreBasic* r = list->getRecord(slot);
      if (r != nullptr) sum += imageLength(r);
    }
    if (sum != expected) return state.SkipWithError("walk differs");
  }
}

void listVector(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::uint64_t expected = expectedSum(*p);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const auto& e : p->sorted()) sum += imageLength(e.second.data());
    benchmark::DoNotOptimize(sum);
    if (sum != expected) return state.SkipWithError("walk differs");
  }
}

#if QRL_BENCH_HAVE_LMDB
void listLmdb(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::uint64_t expected = expectedSum(*p);
  Lmdb& db = p->lmdb();
  for (auto _ : state) {
    MDB_txn* txn = nullptr;
    MDB_cursor* cursor = nullptr;
    if (mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) != 0) return state.SkipWithError("txn");
    if (mdb_cursor_open(txn, db.dbi, &cursor) != 0) {
      mdb_txn_abort(txn);
      return state.SkipWithError("cursor");
    }
    std::uint64_t sum = 0;
    MDB_val k, v;
    for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
         rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
      sum += imageLength(v.mv_data);
    }
    mdb_cursor_close(cursor);
    mdb_txn_abort(txn);
    if (sum != expected) return state.SkipWithError("walk differs");
  }
}
#endif

// --------------------------------------------------------------- writes

// kWriteOps records not stored yet, inserted one per call; removed again
// (untimed) after the stores were checked on them.
void insertOurs(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::vector<Record>& extra = p->extra();
  std::size_t i = 0;
  for (auto _ : state) {
    const Record& r = extra[i++ % extra.size()];
    if (p->cache().insert(r.key, ImageSource{&r.image}) != 0) {
      state.SkipWithError("insert");
      break;
    }
  }
  for (std::size_t j = 0; j < i && j < extra.size(); ++j) {
    const boost::shared_ptr<QRLEnvCoreBasic> copy = p->cache().getCopy(extra[j].key);
    if (!copy || !sameBytes(copy.get(), copy->length(), extra[j].image))
      state.SkipWithError("inserted record differs");
    p->cache().remove(extra[j].key);
  }
}

void insertBoost(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::vector<Record>& extra = p->extra();
  std::size_t i = 0;
  for (auto _ : state) {
    const Record& r = extra[i++ % extra.size()];
    bip::scoped_lock<bip::named_mutex> lock(p->boostMutex());
    boostPut(p->boostFile(), p->boostMap(), r);
  }
  bip::scoped_lock<bip::named_mutex> lock(p->boostMutex());
  for (std::size_t j = 0; j < i && j < extra.size(); ++j) {
    const auto it = p->boostMap().find(extra[j].key);
    if (it == p->boostMap().end() || it->second.size() != extra[j].image.size())
      state.SkipWithError("inserted record differs");
    else
      p->boostMap().erase(it);
  }
}

// Each call replaces a stored record by its own image (the same length:
// the store cannot tell).
void updateOurs(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const Record& r = p->probe(i++);
    if (p->cache().update(r.key, ImageSource{&r.image}) != 0) return state.SkipWithError("update");
  }
}

void updateBoost(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    const Record& r = p->probe(i++);
    bip::scoped_lock<bip::named_mutex> lock(p->boostMutex());
    const auto it = p->boostMap().find(r.key);
    if (it == p->boostMap().end()) return state.SkipWithError("missing");
    it->second.assign(r.image.begin(), r.image.end());
  }
}

#if QRL_BENCH_HAVE_LMDB
void insertLmdb(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::vector<Record>& extra = p->extra();
  Lmdb& db = p->lmdb();
  std::size_t i = 0;
  for (auto _ : state) {
    if (!db.put(extra[i++ % extra.size()])) {
      state.SkipWithError("put");
      break;
    }
  }
  MDB_txn* txn = nullptr;
  if (mdb_txn_begin(db.env, nullptr, 0, &txn) != 0) return state.SkipWithError("txn");
  for (std::size_t j = 0; j < i && j < extra.size(); ++j) {
    MDB_val k = Lmdb::keyOf(extra[j].key), v;
    if (mdb_get(txn, db.dbi, &k, &v) != 0 || v.mv_size != extra[j].image.size())
      state.SkipWithError("inserted record differs");
    mdb_del(txn, db.dbi, &k, nullptr);
  }
  mdb_txn_commit(txn);
}

void updateLmdb(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  std::size_t i = 0;
  for (auto _ : state) {
    if (!p->lmdb().put(p->probe(i++))) return state.SkipWithError("put");
  }
}
#endif

// -------------------------------------------------------------- scaling

// One reader's loop: a list (or read transaction), kLookupsPerList
// lookups of random keys with a copy and a check of the record's id, and
// the list released; until the time is up.
template <class Begin, class Find, class End>
ChildReport readLoop(const Population& p, std::uint64_t seed, double seconds, Begin begin,
                     Find find, End end, unsigned char* out) {
  ChildReport report;
  XorShift rng(seed);
  const std::vector<Record>& records = p.records();
  const std::uint64_t start = nowNs();
  const std::uint64_t stop = start + static_cast<std::uint64_t>(seconds * 1e9);
  std::uint64_t now = start;
  while (now < stop) {
    const bool begun = begin();
    const std::uint64_t begunNs = nowNs();
    report.listNs += static_cast<std::int64_t>(begunNs - now);
    if (!begun) {
      ++report.failures;
      now = begunNs;
      continue;
    }
    for (int i = 0; i < kLookupsPerList; ++i) {
      const QRLEID& key = records[rng.next() % records.size()].key;
      const void* data = nullptr;
      std::size_t size = 0;
      if (!find(key, data, size) || size < 40) {
        ++report.wrong;
        continue;
      }
      std::memcpy(out, data, size);
      if (std::memcmp(out + 24, &key, sizeof key) != 0) ++report.wrong;
    }
    const std::uint64_t lookedUp = nowNs();
    end();
    report.lookups += kLookupsPerList;
    now = nowNs();
    report.listNs += static_cast<std::int64_t>(now - lookedUp);
  }
  report.elapsedNs = static_cast<std::int64_t>(now - start);
  return report;
}

// The writer: one update every 1/kWriterRate s for the run and a little
// more, each a stored record replaced by its image.
template <class Update>
ChildReport writeLoop(const Population& p, double seconds, Update update) {
  ChildReport report;
  XorShift rng(99);
  const std::vector<Record>& records = p.records();
  const std::uint64_t period = 1000000000u / kWriterRate;
  const std::uint64_t start = nowNs();
  const std::uint64_t stop = start + static_cast<std::uint64_t>((seconds + 0.05) * 1e9);
  std::uint64_t next = start;
  for (std::uint64_t now = start; now < stop; now = nowNs()) {
    if (now < next) {
      timespec ts{static_cast<time_t>(next / 1000000000u), static_cast<long>(next % 1000000000u)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
      continue;
    }
    if (update(records[rng.next() % records.size()]))
      ++report.updates;
    else
      ++report.failures;
    next += period;
  }
  report.elapsedNs = static_cast<std::int64_t>(nowNs() - start);
  return report;
}

// Runs R readers and one writer in processes of their own, all released
// at once, and reports the time per lookup per reader.
void runScaling(benchmark::State& state, int readers,
                const std::function<ChildReport(int reader, double seconds)>& reader,
                const std::function<ChildReport(double seconds)>& writer) {
  const double seconds = scalingSeconds();
  for (auto _ : state) {
    int start[2], results[2];
    if (pipe(start) != 0) return state.SkipWithError("pipe");
    if (pipe(results) != 0) {
      close(start[0]);
      close(start[1]);
      return state.SkipWithError("pipe");
    }
    std::vector<pid_t> pids;
    const auto child = [&](const std::function<ChildReport()>& body) {
      return spawn([&]() -> int {
        close(start[1]);
        close(results[0]);
        const ChildReport r = body();
        return writeAll(results[1], &r, sizeof r) ? 0 : 1;
      });
    };
    pids.push_back(child([&] {
      awaitStart(start[0]);
      return writer(seconds);
    }));
    for (int i = 0; i < readers; ++i) {
      pids.push_back(child([&, i] {
        awaitStart(start[0]);
        return reader(i, seconds);
      }));
    }
    close(start[0]);
    close(results[1]);
    // Each child opens its store first; then all start together.
    usleep(g_quick ? 20000 : 200000);
    close(start[1]);

    const std::uint64_t deadline = nowNs() + static_cast<std::uint64_t>((seconds + 30) * 1e9);
    std::vector<ChildReport> reports(pids.size());
    bool ok = true;
    for (std::size_t i = 0; i < pids.size() && ok; ++i)
      ok = readAll(results[0], &reports[i], sizeof(ChildReport), deadline);
    close(results[0]);
    for (pid_t pid : pids) ok = reap(pid, deadline) && ok;
    if (!ok) return state.SkipWithError("a child process failed or hung");

    double lookups = 0, slowest = 1e300, elapsed = 0, listed = 0;
    std::int64_t wrong = 0, failures = 0;
    double writerRate = 0;
    for (const ChildReport& r : reports) {
      wrong += r.wrong;
      failures += r.failures;
      if (r.updates > 0) writerRate = r.updates / (r.elapsedNs * 1e-9);
      if (r.updates == 0 && r.lookups > 0) {
        const double rate = r.lookups / (r.elapsedNs * 1e-9);
        lookups += r.lookups;
        elapsed += r.elapsedNs * 1e-9;
        listed += r.listNs * 1e-9;
        slowest = std::min(slowest, rate);
      }
    }
    if (wrong != 0) return state.SkipWithError("a reader read a wrong record");
    if (lookups == 0) return state.SkipWithError("no lookups");
    const double perReader = lookups / elapsed;  // lookups per second per reader
    state.SetIterationTime(1.0 / perReader);
    state.counters["lookups_per_s"] = perReader;
    state.counters["slowest_per_s"] = slowest;
    state.counters["writer_per_s"] = writerRate;
    state.counters["refused"] = static_cast<double>(failures);
    state.counters["list_share"] = listed / elapsed;
  }
}

void scalingOurs(benchmark::State& state, std::size_t n, int readers) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const auto reader = [p](int i, double seconds) {
    boost::intrusive_ptr<Cache> c = Cache::createInstance(
        p->cachePath(), true, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes);
    ChildReport none;
    if (!c) {
      none.failures = 1;
      return none;
    }
    std::vector<unsigned char> out(kOutBytes);
    Cache::ValuesListPtr list;
    return readLoop(
        *p, 1234 + i, seconds,
        [&] {
          list = c->getList();
          return bool(list);
        },
        [&](const QRLEID& key, const void*& data, std::size_t& size) {
          const QRLEnvCoreBasic* r = list->find(key);
          if (r == nullptr) return false;
          data = r;
          size = r->length();
          return true;
        },
        [&] { list.reset(); }, out.data());
  };
  const auto writer = [p](double seconds) {
    boost::intrusive_ptr<Cache> c = Cache::createInstance(
        p->cachePath(), false, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes);
    ChildReport none;
    if (!c) {
      none.failures = 1;
      return none;
    }
    return writeLoop(*p, seconds,
                     [&](const Record& r) { return c->update(r.key, ImageSource{&r.image}) == 0; });
  };
  runScaling(state, readers, reader, writer);
}

#if QRL_BENCH_HAVE_LMDB
void scalingLmdb(benchmark::State& state, std::size_t n, int readers) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const auto reader = [p](int i, double seconds) {
    Lmdb db;
    ChildReport none;
    none.failures = 1;
    if (!db.open(p->lmdbDir(), true)) return none;
    MDB_txn* txn = nullptr;
    if (mdb_txn_begin(db.env, nullptr, MDB_RDONLY, &txn) != 0) return none;
    mdb_txn_reset(txn);
    std::vector<unsigned char> out(kOutBytes);
    const ChildReport r = readLoop(
        *p, 1234 + i, seconds, [&] { return mdb_txn_renew(txn) == 0; },
        [&](const QRLEID& key, const void*& data, std::size_t& size) {
          MDB_val k = Lmdb::keyOf(key), v;
          if (mdb_get(txn, db.dbi, &k, &v) != 0) return false;
          data = v.mv_data;
          size = v.mv_size;
          return true;
        },
        [&] { mdb_txn_reset(txn); }, out.data());
    mdb_txn_abort(txn);
    db.close();
    return r;
  };
  const auto writer = [p](double seconds) {
    Lmdb db;
    ChildReport none;
    none.failures = 1;
    if (!db.open(p->lmdbDir(), false)) return none;
    const ChildReport r = writeLoop(*p, seconds, [&](const Record& rec) { return db.put(rec); });
    db.close();
    return r;
  };
  p->closeLmdb();
  runScaling(state, readers, reader, writer);
  if (!p->reopenLmdb()) state.SkipWithError("lmdb: cannot reopen");
}
#endif

// ------------------------------------------------------------ hold time

// How long a write holds the file lock, measured through the cache's stop
// seam: the hook stamps the time at the point right after the lock was
// taken and checked, and the hold ends when the call returns (the unlock
// included). The checks between taking the lock and that point (the
// update marker, the valid flag and one lstat of the path) are not in it;
// the whole call, from before the lock is asked for, is reported beside it.
std::uint64_t g_afterLockNs = 0;
void stampAfterLock(int point) {
  if (point == cache_seam::kAfterLock) g_afterLockNs = nowNs();
}

double percentile(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// op(i) runs one write and says whether it succeeded; before(i) runs
// untimed first.
void holdTime(benchmark::State& state, std::size_t ops, const std::function<bool(std::size_t)>& op,
              const std::function<void(std::size_t)>& before) {
  std::vector<double> hold, call;
  hold.reserve(ops);
  call.reserve(ops);
  for (auto _ : state) {
    hold.clear();
    call.clear();
    cache_seam::stopHook.store(&stampAfterLock);
    bool ok = true;
    for (std::size_t i = 0; i < ops && ok; ++i) {
      if (before) before(i);
      g_afterLockNs = 0;
      const std::uint64_t t0 = nowNs();
      ok = op(i);
      const std::uint64_t t1 = nowNs();
      if (g_afterLockNs == 0) ok = false;
      hold.push_back(static_cast<double>(t1 - g_afterLockNs));
      call.push_back(static_cast<double>(t1 - t0));
    }
    cache_seam::stopHook.store(nullptr);
    if (!ok) return state.SkipWithError("a write failed");
    const double p50 = percentile(hold, 0.5);
    state.SetIterationTime(p50 * 1e-9);
    state.counters["hold_p50_ns"] = p50;
    state.counters["hold_p99_ns"] = percentile(hold, 0.99);
    state.counters["hold_max_ns"] = *std::max_element(hold.begin(), hold.end());
    state.counters["call_p50_ns"] = percentile(call, 0.5);
    state.counters["call_p99_ns"] = percentile(call, 0.99);
  }
}

// Inserts of the whole population into a new file: every growth step of
// the file and of the index is among them.
void holdInsert(benchmark::State& state, std::size_t n) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  const std::string path = p->cachePath() + "-grow";
  boost::intrusive_ptr<Cache> c;
  const std::vector<Record>& records = p->records();
  holdTime(
      state, records.size(),
      [&](std::size_t i) { return c->insert(records[i].key, ImageSource{&records[i].image}) == 0; },
      [&](std::size_t i) {
        if (i != 0) return;
        c.reset();
        std::filesystem::remove(path);
        c = Cache::createInstance(path, false, true, kMaxRecordBytes, kMaxOpenLists, kMaxFileBytes);
      });
  c.reset();
  std::filesystem::remove(path);
}

// Updates of random records, with no list open, or with a list taken
// (untimed) before each one as busy readers keep one: the update then
// copies the index for them.
void holdUpdate(benchmark::State& state, std::size_t n, bool listHeld) {
  Population* p = prepared(state, n);
  if (p == nullptr) return;
  Cache::ValuesListPtr list;
  holdTime(
      state, static_cast<std::size_t>(writeOps()),
      [&](std::size_t i) {
        const Record& r = p->probe(i);
        return p->cache().update(r.key, ImageSource{&r.image}) == 0;
      },
      [&](std::size_t) {
        if (!listHeld) return;
        list.reset();
        list = p->cache().getList();
      });
  list.reset();
}

// -------------------------------------------------------------- goals

class GoalReporter : public FastestReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    FastestReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      if (run.run_type != Run::RT_Iteration && run.aggregate_name != "min") continue;
      for (const auto& c : run.counters) {
        const std::string key = run.run_name.function_name + " " + c.first;
        const auto found = m_counters.find(key);
        if (found == m_counters.end() || c.second.value < found->second)
          m_counters[key] = c.second.value;
      }
    }
  }

  void Finalize() override {
    FastestReporter::Finalize();
    std::printf("\nGoals (ratios of this run, fastest repetition of each case):\n");
    for (std::size_t n : m_populations) {
      const std::string at = "/" + std::to_string(n) + "/";
      const std::string lookup = "cache/lookup" + at;
      ratio(lookup + "ours", lookup + "lower_bound", "lookup through a held list vs sorted vector",
            1.5, true);
      ratio(lookup + "ours", lookup + "lmdb", "lookup through a held list vs LMDB mdb_get+copy",
            0.4, true);
      for (const char* op : {"insert", "update"}) {
        const std::string c = std::string("cache/") + op + at;
        ratio(c + "ours", c + "lmdb", std::string(op) + " vs LMDB write transaction (MDB_NOSYNC)",
              1.0, true);
      }
      for (const char* store : {"ours", "lmdb"}) {
        // Time per lookup: 1 reader over 8 readers is the 8-reader throughput
        // per process over the 1-reader one.
        // The goal holds under the writer's load: a writer that fell behind
        // (it waited for the lock) leaves the readers a lighter one.
        const std::string eight = "cache/scaling-8" + at + store;
        const double rate = counter(eight, "writer_per_s");
        char unmet[96] = "";
        if (rate >= 0 && rate < 0.95 * kWriterRate)
          std::snprintf(unmet, sizeof unmet, "the writer kept only %.0f of %d updates/s", rate,
                        kWriterRate);
        ratio("cache/scaling-1" + at + store, eight,
              std::string(store) + ": per-reader throughput, 8 readers vs 1", 0.8, false, unmet);
      }
    }
    std::printf("\nLock hold time of a write (ours; p50 / p99 / max, whole call p50 / p99):\n");
    for (std::size_t n : m_populations) {
      for (const char* c : {"hold-insert", "hold-update", "hold-update-listed"}) {
        const std::string name = std::string("cache/") + c + "/" + std::to_string(n) + "/ours";
        if (time(name) < 0) continue;
        std::printf("  %-32s %9.0f / %9.0f / %9.0f ns, call %9.0f / %9.0f ns\n", name.c_str(),
                    counter(name, "hold_p50_ns"), counter(name, "hold_p99_ns"),
                    counter(name, "hold_max_ns"), counter(name, "call_p50_ns"),
                    counter(name, "call_p99_ns"));
      }
    }
    std::printf("\nScaling runs (lookups per second per reader; writer updates per second):\n");
    for (std::size_t n : m_populations) {
      for (const char* store : {"ours", "lmdb"}) {
        for (int r : {1, 2, 4, 8}) {
          const std::string name =
              "cache/scaling-" + std::to_string(r) + "/" + std::to_string(n) + "/" + store;
          if (time(name) < 0) continue;
          std::printf(
              "  %-32s %12.0f per reader (slowest %12.0f), writer %6.0f/s, %4.1f%% of reader time "
              "taking and releasing lists\n",
              name.c_str(), 1e9 / time(name), counter(name, "slowest_per_s"),
              counter(name, "writer_per_s"), 100 * counter(name, "list_share"));
        }
      }
    }
  }

  void setPopulations(std::vector<std::size_t> p) { m_populations = std::move(p); }

 private:
  // a / b at most (or, with atMost false, at least) the goal; missed
  // whatever the ratio when `unmet` names a condition of the goal not met.
  void ratio(const std::string& a, const std::string& b, const std::string& what, double goal,
             bool atMost, const std::string& unmet = std::string()) {
    const double ta = time(a), tb = time(b);
    if (ta <= 0 || tb <= 0) {
      std::printf("  %-64s not run\n", (a + ": " + what).c_str());
      return;
    }
    const double r = ta / tb;
    const bool pass = unmet.empty() && (atMost ? r <= goal : r >= goal);
    std::printf("  %-28s %-52s %6.2f (goal %s %.2f) %s%s%s\n", a.substr(0, a.rfind('/')).c_str(),
                what.c_str(), r, atMost ? "<=" : ">=", goal, pass ? "PASS" : "MISS",
                unmet.empty() ? "" : ": ", unmet.c_str());
  }
  double counter(const std::string& name, const std::string& c) const {
    const auto found = m_counters.find(name + " " + c);
    return found == m_counters.end() ? -1 : found->second;
  }

  std::map<std::string, double> m_counters;
  std::vector<std::size_t> m_populations;
};

void registerAll(const std::vector<std::size_t>& sizes) {
  typedef void (*Case)(benchmark::State&, std::size_t);
  struct Row {
    const char* name;
    Case fn;
    bool fixedWrites;  // writeOps() calls per repetition
  };
  const Row rows[] = {
    {"lookup/%zu/ours", lookupOurs, false},
    {"lookup/%zu/lower_bound", lookupVector, false},
#if QRL_BENCH_HAVE_LMDB
    {"lookup/%zu/lmdb", lookupLmdb, false},
#endif
    {"lookup/%zu/boost-ipc", lookupBoost, false},
    {"lookup-locked/%zu/ours", getCopyOurs, false},
#if QRL_BENCH_HAVE_LMDB
    {"lookup-locked/%zu/lmdb", getCopyLmdb, false},
#endif
    {"list/%zu/ours", listOurs, false},
    {"list/%zu/lower_bound", listVector, false},
#if QRL_BENCH_HAVE_LMDB
    {"list/%zu/lmdb", listLmdb, false},
#endif
    {"insert/%zu/ours", insertOurs, true},
#if QRL_BENCH_HAVE_LMDB
    {"insert/%zu/lmdb", insertLmdb, true},
#endif
    {"insert/%zu/boost-ipc", insertBoost, true},
    {"update/%zu/ours", updateOurs, true},
#if QRL_BENCH_HAVE_LMDB
    {"update/%zu/lmdb", updateLmdb, true},
#endif
    {"update/%zu/boost-ipc", updateBoost, true},
  };
  const auto named = [](const char* pattern, std::size_t n) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, n);
    return std::string("cache/") + buffer;
  };
  for (std::size_t n : sizes) {
    for (const Row& row : rows) {
      benchmark::internal::Benchmark* b =
          benchmark::RegisterBenchmark(named(row.name, n).c_str(), row.fn, n)->QRL_BENCH_STATS;
      if (row.fixedWrites) b->Iterations(writeOps());
    }
    for (int readers : {1, 2, 4, 8}) {
      const std::string r = "scaling-" + std::to_string(readers) + "/%zu/";
      benchmark::RegisterBenchmark(named((r + "ours").c_str(), n).c_str(), scalingOurs, n, readers)
          ->Iterations(1)
          ->UseManualTime()
          ->QRL_BENCH_STATS;
#if QRL_BENCH_HAVE_LMDB
      benchmark::RegisterBenchmark(named((r + "lmdb").c_str(), n).c_str(), scalingLmdb, n, readers)
          ->Iterations(1)
          ->UseManualTime()
          ->QRL_BENCH_STATS;
#endif
    }
    benchmark::RegisterBenchmark(named("hold-insert/%zu/ours", n).c_str(), holdInsert, n)
        ->Iterations(1)
        ->UseManualTime()
        ->QRL_BENCH_STATS;
    benchmark::RegisterBenchmark(named("hold-update/%zu/ours", n).c_str(), holdUpdate, n, false)
        ->Iterations(1)
        ->UseManualTime()
        ->QRL_BENCH_STATS;
    benchmark::RegisterBenchmark(named("hold-update-listed/%zu/ours", n).c_str(), holdUpdate, n,
                                 true)
        ->Iterations(1)
        ->UseManualTime()
        ->QRL_BENCH_STATS;
  }
}

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* flag = "--benchmark_min_time=";
    if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
      QRL::bench::g_quick = std::atof(argv[i] + std::strlen(flag)) < 0.001;
  }
  const std::vector<std::size_t> sizes = QRL::bench::g_quick
                                             ? std::vector<std::size_t>{1000, 5000}
                                             : std::vector<std::size_t>{1000, 100000};
  QRL::bench::registerAll(sizes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  QRL::bench::GoalReporter reporter;
  reporter.setPopulations(sizes);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  QRL::bench::populations().clear();
  return 0;
}
