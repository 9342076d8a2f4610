// Writes the seeds of the cache file target: a sound file with records and
// the damaged files the cache must refuse.
//   make_cache_seeds DIR

#include <QRLCore/QRLCacheLogic.h>
#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The same instantiation as the cache fuzz target opens, so the files written here have the layout
// it reads.
typedef QRL::QRLCacheLogic<QRL::QRLEID, QRL::QRLEnvCoreBasic, QRL::QRLMappedMemoryManager> Cache;

// Lends out a pointer into its own bytes, so the Image must outlive any use of that buffer.
struct Image {
  std::vector<unsigned char> bytes;
  int getBuffer(const void** b, std::uint64_t* l, const void*) const {
    *b = bytes.data();
    *l = bytes.size();
    return 0;
  }
};

// Callers spell out T because it sets how many bytes are overwritten. The copy allows unaligned
// offsets such as 49, but off plus the size of T must lie inside f.
template <class T>
void put(std::vector<unsigned char>& f, std::size_t off, T v) {
  std::memcpy(f.data() + off, &v, sizeof v);
}
// Follows an offset stored relative to its own position: a field at 40 holding 100 leads to 140. A
// negative value wraps in the unsigned sum and so leads backwards. The result is not
// range-checked.
std::uint64_t target(const std::vector<unsigned char>& f, std::size_t at) {
  std::int64_t raw;
  std::memcpy(&raw, f.data() + at, 8);
  return at + static_cast<std::uint64_t>(raw);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = std::string(argv[1]) + "/cache";
  ::mkdir(argv[1], 0700);
  ::mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/sound";
  {
    // The limits equal those of the fuzz target. The enclosing block drops this reference to the
    // cache before the file is read back below.
    boost::intrusive_ptr<Cache> c = Cache::createInstance(path, false, true, 1 << 16, 16, 1 << 20);
    if (!c) return 1;
    for (int i = 0; i < 6; ++i) {
      // Record i has a 112-byte head and 16 * i configuration bytes of value i. The head is then
      // zeroed and the length stored at 88, so i = 3 gives 160 bytes with 48 at offset 88.
      Image img{std::vector<unsigned char>(112 + 16 * i, static_cast<unsigned char>(i))};
      std::memset(img.bytes.data(), 0, 112);
      const std::uint64_t len = 16 * i;
      std::memcpy(img.bytes.data() + 88, &len, 8);
      c->insert(QRL::QRLEID(QRL::QRLGUID(1, i + 1)), img);
    }
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> sound((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::pair<const char*, std::vector<unsigned char>>> seeds;
  seeds.push_back({"sound", sound});
  // Each change works on its own copy of the sound bytes, so a seed carries a single damage and
  // the offsets followed inside it are still good.
  auto variant = [&](const char* name, auto change) {
    std::vector<unsigned char> f = sound;
    change(f);
    seeds.push_back({name, f});
  };
  variant("signature", [](auto& f) { put<std::uint32_t>(f, 49, 0); });
  variant("header76", [](auto& f) { put<std::int32_t>(f, 53, 76); });
  variant("invalid", [](auto& f) { put<std::int32_t>(f, 73, 0); });
  variant("end2p50", [](auto& f) { put<std::uint64_t>(f, 24, 1ull << 50); });
  variant("endbeyond", [](auto& f) { put<std::uint64_t>(f, 24, f.size() + 4096); });
  variant("snapshot", [](auto& f) { put<std::int64_t>(f, 40, 1 << 20); });
  variant("slot", [](auto& f) { put<std::int64_t>(f, target(f, 40) + 36, 1 << 20); });
  // Two hops lead to a record: the offset at 40, then the one 36 bytes into its target. The length
  // at 88 becomes 9999, while the longest record written has 80 configuration bytes.
  variant("reclen",
          [](auto& f) { put<std::uint64_t>(f, target(f, target(f, 40) + 36) + 88, 9999); });
  // A relative offset of 0 leads back to the field itself, so a walk along these links would never
  // advance.
  variant("cycle", [](auto& f) { put<std::int64_t>(f, target(f, 0), 0); });
  variant("size0", [](auto& f) { put<std::uint64_t>(f, target(f, 0) + 8, 0); });
  variant("foreign", [](auto& f) { put<std::int32_t>(f, 65, 120); });
  variant("marker", [](auto& f) { f[48] = 1; });
  for (auto& s : seeds) {
    // The fuzz target takes the low bit of the last byte as its way of opening, so both values are
    // written, as in "slot" and "slot-recover".
    for (const unsigned char last : {0, 1}) {  // attach only, then with recovery
      s.second.back() = last;
      std::ofstream out(dir + "/" + s.first + (last ? "-recover" : ""), std::ios::binary);
      out.write(reinterpret_cast<const char*>(s.second.data()),
                static_cast<std::streamsize>(s.second.size()));
    }
  }
  std::remove(path.c_str());
  return 0;
}
