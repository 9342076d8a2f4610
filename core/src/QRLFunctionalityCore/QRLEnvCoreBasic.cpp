#include <QRLFunctionalityCore/QRLEnvCoreBasic.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace QRL {

namespace {

// The fixed part as a standard-layout struct of the same fields in the
// same order, so that the offsets of the file format can be checked here.
struct ImageLayout {
  int refCount;
  QRLEID parentEID;
  QRLEID eid;
  QRLEnvStatus status;
  limited_length_string<16, char> type;
  QRLAlertData::AlertType alertTypes[QRLAlertData::ALERT_REASON_COUNT];
  std::uint64_t configLength;
  std::uint64_t virtualConfigLength;
};

// Offsets of the fields that checkImage reads from raw bytes.
// Frozen: the image is stored in the shared cache file.
constexpr std::size_t kConfigLengthOffset = 88;         // configLength
constexpr std::size_t kVirtualConfigLengthOffset = 96;  // virtualConfigLength
constexpr std::size_t kTypeOffset = 48;                 // the environment type
constexpr std::size_t kTypeSize = 16;                   // bytes of the environment type

static_assert(std::is_standard_layout<ImageLayout>::value, "offsetof needs a standard layout");
static_assert(offsetof(ImageLayout, refCount) == 0 && offsetof(ImageLayout, parentEID) == 8 &&
                  offsetof(ImageLayout, eid) == 24 && offsetof(ImageLayout, status) == 40 &&
                  offsetof(ImageLayout, type) == kTypeOffset &&
                  offsetof(ImageLayout, alertTypes) == 64 &&
                  offsetof(ImageLayout, configLength) == kConfigLengthOffset &&
                  offsetof(ImageLayout, virtualConfigLength) == kVirtualConfigLengthOffset,
              "offsets of the record image in the cache file");
static_assert(sizeof(ImageLayout) == QRLEnvCoreBasic::kDataOffset &&
                  sizeof(ImageLayout) == sizeof(QRLEnvCoreBasic),
              "the record class holds exactly the fields of the image");
static_assert(sizeof(QRLAlertData::AlertType) == 4, "alert types are 32-bit in the image");

// The longest part: QRLMsgFactory::createNew and serialize take an int.
constexpr std::uint64_t kMaxPartLength = INT_MAX;  // bytes of one configuration part

bool isVirtual(EnvConfigType type) { return type == VENV_CONFIG; }

// The bytes of one part as a new message; null when there is none.
QRLMessage* partMessage(const unsigned char* bytes, std::uint64_t length) {
  if (length == 0 || length > kMaxPartLength) return nullptr;
  return QRLMsgFactory::createNew(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
}

// The size the subtree at it needs; false unless the message library
// answers the sizing call with -2 and a usable size.
bool subtreeSize(const QRLMessageIterator& it, int& size) {
  const QRLMessage* const msg = it.getMessage();
  if (msg == nullptr) return false;
  int needed = 0;
  if (msg->serialize(nullptr, &needed, &it) != -2 || needed < 0) return false;
  size = needed;
  return true;
}

// Serializes the subtree at it into room bytes at out; false unless the
// library answers 0 with a size that fits. Bytes past the written ones are
// zeroed again, so a library that writes more than it reports leaves no
// stale bytes behind.
bool serializeSubtree(const QRLMessageIterator& it, unsigned char* out, int room, int& written) {
  int size = room;
  if (it.getMessage()->serialize(reinterpret_cast<char*>(out), &size, &it) != 0) return false;
  if (size < 0 || size > room) return false;
  std::memset(out + size, 0, static_cast<std::size_t>(room - size));
  written = size;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Making records

QRLEnvCoreBasic::QRLEnvCoreBasic()
    : QRLCachedItemRefCounterBase<int>(),
      parentEID(),
      eid(),
      status(),
      type(),
      alertTypes(),
      configLength(0),
      virtualConfigLength(0) {}

QRLEnvCoreBasic* QRLEnvCoreBasic::allocate(std::uint64_t dataBytes) {
  if (dataBytes > 2 * kMaxPartLength) return nullptr;
  void* const block = std::calloc(1, static_cast<std::size_t>(kEmptyLength + dataBytes));
  if (block == nullptr) return nullptr;
  return new (block) QRLEnvCoreBasic();
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::own(QRLEnvCoreBasic* record) {
  if (record == nullptr) return boost::shared_ptr<QRLEnvCoreBasic>();
  try {
    return boost::shared_ptr<QRLEnvCoreBasic>(record, QRLCachedItem::deleter_free());
  } catch (const std::bad_alloc&) {
    // The shared pointer has already handed the block to its deleter.
    return boost::shared_ptr<QRLEnvCoreBasic>();
  }
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createEmpty() { return own(allocate(0)); }

void QRLEnvCoreBasic::copyFixedPart(const QRLEnvCoreBasic& from) {
  // Field by field: the holes of the new block stay zero whatever the
  // source's hold.
  parentEID = from.parentEID;
  eid = from.eid;
  status = from.status;
  type = from.type;
  for (int i = 0; i < QRLAlertData::ALERT_REASON_COUNT; ++i) alertTypes[i] = from.alertTypes[i];
  configLength = from.configLength;
  virtualConfigLength = from.virtualConfigLength;
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createInstance(const QRLMessageIterator* it,
                                                                   EnvConfigType type) {
  if (it == nullptr) return createEmpty();
  return createInstance(*it, type);
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createInstance(const QRLMessageIterator& it,
                                                                   EnvConfigType type) {
  int size = 0;
  if (!subtreeSize(it, size)) return createEmpty();
  const boost::shared_ptr<QRLEnvCoreBasic> record = own(allocate(static_cast<std::uint64_t>(size)));
  if (!record) return record;
  int written = 0;
  if (!serializeSubtree(it, record->data(), size, written)) return createEmpty();
  if (isVirtual(type)) {
    record->virtualConfigLength = static_cast<std::uint64_t>(written);
  } else {
    record->configLength = static_cast<std::uint64_t>(written);
  }
  std::string text;
  if (it.getValue(text, kElemType) == 0) record->type = text;
  return record;
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createInstance(const QRLEnvCoreBasic& record) {
  return createInstance(record, record);
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createInstance(const QRLEnvCoreBasic& a,
                                                                   const QRLEnvCoreBasic& b) {
  if (a.configLength > kMaxPartLength || b.virtualConfigLength > kMaxPartLength) {
    return boost::shared_ptr<QRLEnvCoreBasic>();
  }
  const boost::shared_ptr<QRLEnvCoreBasic> merged =
      own(allocate(a.configLength + b.virtualConfigLength));
  if (!merged) return merged;
  merged->copyFixedPart(a);
  if (b.type.isSet()) merged->type = b.type;
  merged->virtualConfigLength = b.virtualConfigLength;
  std::memcpy(merged->data(), a.data(), static_cast<std::size_t>(a.configLength));
  std::memcpy(merged->data() + a.configLength, b.data() + b.configLength,
              static_cast<std::size_t>(b.virtualConfigLength));
  return merged;
}

boost::shared_ptr<QRLEnvCoreBasic> QRLEnvCoreBasic::createInstance(const QRLMessageIterator* it,
                                                                   const QRLEnvCoreBasic& base,
                                                                   EnvConfigType type) {
  if (it == nullptr) return createInstance(base);
  if (base.configLength > kMaxPartLength || base.virtualConfigLength > kMaxPartLength) {
    return boost::shared_ptr<QRLEnvCoreBasic>();
  }
  int size = 0;
  if (!subtreeSize(*it, size)) return createEmpty();
  const bool replaceVirtual = isVirtual(type);
  const std::uint64_t kept = replaceVirtual ? base.configLength : base.virtualConfigLength;
  const boost::shared_ptr<QRLEnvCoreBasic> record =
      own(allocate(static_cast<std::uint64_t>(size) + kept));
  if (!record) return record;
  unsigned char* const newPart = record->data() + (replaceVirtual ? base.configLength : 0);
  int written = 0;
  if (!serializeSubtree(*it, newPart, size, written)) return createEmpty();
  record->copyFixedPart(base);
  if (replaceVirtual) {
    std::memcpy(record->data(), base.data(), static_cast<std::size_t>(base.configLength));
    record->virtualConfigLength = static_cast<std::uint64_t>(written);
  } else {
    record->configLength = static_cast<std::uint64_t>(written);
    std::memcpy(record->data() + written, base.data() + base.configLength,
                static_cast<std::size_t>(base.virtualConfigLength));
  }
  return record;
}

// ---------------------------------------------------------------------------
// Checking and reading

int QRLEnvCoreBasic::checkImage(const void* bytes, std::uint64_t available) {
  if (bytes == nullptr || available < kEmptyLength) return -1;
  const unsigned char* const image = static_cast<const unsigned char*>(bytes);
  std::uint64_t config = 0;
  std::uint64_t virtualConfig = 0;
  std::memcpy(&config, image + kConfigLengthOffset, sizeof config);
  std::memcpy(&virtualConfig, image + kVirtualConfigLengthOffset, sizeof virtualConfig);
  // Differences only: a sum of two lengths from a file could wrap.
  const std::uint64_t room = available - kEmptyLength;
  if (config > room || virtualConfig > room - config) return -1;
  if (config > kMaxPartLength || virtualConfig > kMaxPartLength) return -1;
  // The fixed-capacity string finds its end by the terminator.
  if (image[kTypeOffset + kTypeSize - 1] != 0) return -1;
  return 0;
}

int QRLEnvCoreBasic::getBuffer(const void** buffer, std::uint64_t* size, const void*) const {
  if (buffer != nullptr) *buffer = this;
  if (size != nullptr) *size = length();
  return 0;
}

QRLMessage* QRLEnvCoreBasic::getConfig() const { return partMessage(data(), configLength); }

QRLMessage* QRLEnvCoreBasic::getVirtualConfig() const {
  if (configLength > kMaxPartLength) return nullptr;
  return partMessage(data() + configLength, virtualConfigLength);
}

void QRLEnvCoreBasic::resetConfigData() {
  unsigned char* const bytes = data();
  std::memmove(bytes, bytes + configLength, static_cast<std::size_t>(virtualConfigLength));
  std::memset(bytes + virtualConfigLength, 0, static_cast<std::size_t>(configLength));
  configLength = 0;
}

void QRLEnvCoreBasic::resetVirtualConfigData() {
  std::memset(data() + configLength, 0, static_cast<std::size_t>(virtualConfigLength));
  virtualConfigLength = 0;
}

}  // namespace QRL
