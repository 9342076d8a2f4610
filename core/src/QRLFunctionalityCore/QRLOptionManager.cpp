#include <QRLCommon/QRLInstanceFolders.h>
#include <QRLCommon/QRLLog.h>
#include <QRLCommon/QRLOptionManager.h>
#include <QRLCommon/QRLStrings.h>
#include <QRLFunctionalityCore/QRLConfig.h>

#include <memory>
#include <string>

namespace QRL {

namespace {

constexpr char kModule[] = "QRLFunctionalityCore";

constexpr int kLogError = 1;  // level of error lines
constexpr int kLogTrace = 4;  // level of trace lines

constexpr int kReadFailed = 1;  // the file, the path or the value failed

// Log readers match these names, so they are fixed rather than taken from
// the compiler.
constexpr char kReadFunction[] = "QRL::oh_read_global_config_option";
constexpr char kGetFunction[] = "QRL::oh_get_global_config_option";

// One line for a null argument, named by its parameter.
int nullArgument(int line, const char* function, const char* parameter) {
  Log2(kModule, __FILE__, line, function, function)
      .put(kLogError, "[%s] Invalid argument: %s is NULL", function, parameter);
  return -1;
}

}  // namespace

int oh_read_global_config_option(const char* path, int* value) {
  if (path == nullptr) {
    return nullArgument(__LINE__, kReadFunction, "path");
  }
  if (value == nullptr) {
    return nullArgument(__LINE__, kReadFunction, "value");
  }
  Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
      .put(kLogTrace, "Calling [%s] for %s", kReadFunction, path);

  const std::string file = getConfigurationFile();
  Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
      .put(kLogTrace, "[%s] read config file from: %s", kReadFunction, file.c_str());

  // Read straight into a message of the call: a configuration object would
  // only add a copy of the whole tree to every read.
  QRLMessageHolder message(QRLMsgFactory::createNew());
  if (message.get() == nullptr || message->fromTextFile(file) != 0) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogError, "[%s] can't read config file: %s", kReadFunction, file.c_str());
    return kReadFailed;
  }
  // The cursor goes before the message it walks.
  const std::unique_ptr<QRLMessageIterator> it(message->newIterator());
  if (!it) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogError, "[%s] iterator is NULL: ", kReadFunction);
    return -1;
  }
  if (it->seekRoot() != 0) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogError, "[%s] Can't seek root", kReadFunction);
    return kReadFailed;
  }
  if (it->seek(path) != 0) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogError, "[%s] Can't seek path: %s", kReadFunction, path);
    return kReadFailed;
  }
  int read = 0;
  if (it->getValue(read, 0) != 0) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogError, "[%s] Can't parse %s option from global config with error %d.",
             kReadFunction, path, kReadFailed);
    return kReadFailed;
  }
  *value = read;
  if (debug_level >= kLogTrace) {
    Log2(kModule, __FILE__, __LINE__, kReadFunction, kReadFunction)
        .put(kLogTrace, "Get %s for %s", intToStr(read).c_str(), path);
  }
  return 0;
}

int oh_get_global_config_option(const char* path, int* value, const int* minimum,
                                const int* maximum, bool inclusive) {
  if (path == nullptr) {
    return nullArgument(__LINE__, kGetFunction, "path");
  }
  if (value == nullptr) {
    return nullArgument(__LINE__, kGetFunction, "value");
  }
  if (minimum == nullptr) {
    return nullArgument(__LINE__, kGetFunction, "minimum");
  }
  if (maximum == nullptr) {
    return nullArgument(__LINE__, kGetFunction, "maximum");
  }
  int read = 0;
  const int result = oh_read_global_config_option(path, &read);
  if (result != 0) {
    return result;
  }
  const bool inside =
      inclusive ? *minimum <= read && read <= *maximum : *minimum < read && read < *maximum;
  if (inside) {
    *value = read;
  } else {
    const std::string range = intToStr(*minimum) + ".." + intToStr(*maximum);
    Log2(kModule, __FILE__, __LINE__, kGetFunction, kGetFunction)
        .put(kLogError, "[%s] Value : %s must be from %s", kGetFunction, path, range.c_str());
  }
  return result;
}

}  // namespace QRL
