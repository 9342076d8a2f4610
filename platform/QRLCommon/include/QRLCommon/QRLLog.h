#pragma once
// Logging and broken-invariant reports.
//
// A record is made with Log2(...) and written with one put(...) call. Records
// nobody wants (no test sink installed and a level above debug_level) are
// dropped before any formatting or allocation happens, so trace calls cost
// next to nothing on the normal path.

#include <QRLCommon/QRLCommonExport.h>
#include <QRLCommon/QRLStrings.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace QRL {

// One formatted log record, as handed to a sink.
struct QRL_COMMON_EXPORT LogRecord {
  std::string module;
  std::string file;
  int line = 0;
  std::string function;
  // False for records written with the level-less put(); those carry error
  // lines and are filtered as level 1.
  bool hasLevel = true;
  int level = 0;
  std::string text;
};

using LogSink = std::function<void(const LogRecord&)>;

// Installs a sink that receives every record, whatever its level; an empty
// sink restores the default one. Returns the sink that was installed before
// (empty for the default). Exceptions thrown by a sink are swallowed.
QRL_COMMON_EXPORT LogSink setLogSink(LogSink sink);

// A logger for one record. It only keeps the pointers it was given: they
// must stay valid until put() returns (string literals and
// qrlFunctionName() temporaries within the same expression do).
class QRL_COMMON_EXPORT Logger {
 public:
  Logger(const char* module, const char* file, int line, const char* function,
         const char* function2) noexcept;

  // Never throws and never touches errno, so logging cannot change what
  // the caller goes on to report.
  void put(int level, const char* fmt, ...) const noexcept __attribute__((format(printf, 3, 4)));
  void put(const char* fmt, ...) const noexcept __attribute__((format(printf, 2, 3)));

 private:
  const char* module_;
  const char* file_;
  int line_;
  const char* function_;
  const char* function2_;
};

QRL_COMMON_EXPORT Logger Log2(const char* module, const char* file, int line, const char* function,
                              const char* function2) noexcept;

// The qualified name of a function taken from __PRETTY_FUNCTION__, without
// return type, parameters or qualifiers:
//   "int QRL::QRLEnvConfig::setHostname(const std::string&)"
//       -> "QRL::QRLEnvConfig::setHostname"
// Held in place (no heap), so it converts straight to the const char* that
// Log2 and abort take; the pointer lives as long as this object. Names
// longer than the buffer are cut.
class QRL_COMMON_EXPORT QRLFunctionName {
 public:
  static constexpr std::size_t capacity = 255;

  explicit QRLFunctionName(const char* pretty) noexcept;

  const char* c_str() const noexcept { return buf_; }
  operator const char*() const noexcept { return buf_; }
  std::string str() const { return std::string(buf_); }

 private:
  char buf_[capacity + 1];
};

inline QRLFunctionName qrlFunctionName(const char* pretty) noexcept {
  return QRLFunctionName(pretty);
}

// ---------------------------------------------------------------------------
// Broken invariants

// Reports a broken invariant. The default handler logs the items at level 1
// (shown whatever debug_level says) and ends the process with std::abort().
// An installed handler may instead return (then so does abort, and the
// caller carries on) or throw.
QRL_COMMON_EXPORT void abort(const char* module, const char* file, int line, const char* function,
                             const char* message);

// The five items of one abort() call.
struct QRL_COMMON_EXPORT AbortCall {
  std::string module;
  std::string file;
  int line = 0;
  std::string function;
  std::string message;
};

using AbortHandler = std::function<void(const AbortCall&)>;

// Installs a handler for abort(); an empty one restores the default.
// Returns the handler installed before (empty for the default).
QRL_COMMON_EXPORT AbortHandler setAbortHandler(AbortHandler handler);

// Thrown by throwingAbortHandler.
class QRL_COMMON_EXPORT AssertionFailure : public std::logic_error {
 public:
  explicit AssertionFailure(const AbortCall& call);
  ~AssertionFailure() override;

  const AbortCall& call() const noexcept { return call_; }
  const std::string& module() const noexcept { return call_.module; }
  const std::string& file() const noexcept { return call_.file; }
  int line() const noexcept { return call_.line; }
  const std::string& function() const noexcept { return call_.function; }
  const std::string& message() const noexcept { return call_.message; }

 private:
  AbortCall call_;
};

// Ready-made handlers for tests. Both record the call (see recordedAborts);
// the first then throws AssertionFailure, the second returns.
QRL_COMMON_EXPORT void throwingAbortHandler(const AbortCall& call);
QRL_COMMON_EXPORT void returningAbortHandler(const AbortCall& call);

// The calls recorded by the ready-made handlers, oldest first.
QRL_COMMON_EXPORT std::vector<AbortCall> recordedAborts();
QRL_COMMON_EXPORT void clearRecordedAborts();

// Installs a handler for the lifetime of the object, clearing the recorded
// calls on entry, and puts the previous handler back on exit.
class QRL_COMMON_EXPORT ScopedAbortHandler {
 public:
  explicit ScopedAbortHandler(AbortHandler handler);
  ~ScopedAbortHandler();
  ScopedAbortHandler(const ScopedAbortHandler&) = delete;
  ScopedAbortHandler& operator=(const ScopedAbortHandler&) = delete;

 private:
  AbortHandler previous_;
};

// Captures every log record for the lifetime of the object (thread-safe) and
// puts the previous sink back on exit.
class QRL_COMMON_EXPORT ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  std::vector<LogRecord> records() const;
  void clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  LogSink previous_;
};

}  // namespace QRL
