/*
 * Formats printf-style calls into log records and delivers each to an installed sink or, filtered
 * by debug_level, to stderr; it also routes failed assertions to a replaceable handler.
 * Logger::put and the abort report meet in emit, which makes the record and picks its destination.
 * The sink and the abort handler sit in shared_ptr slots that are swapped and copied under a mutex
 * but called outside it, so a callback may log or replace itself without deadlock. The scoped
 * classes install a callback and put the previous one back on destruction, so nested scopes must
 * end in reverse order.
 */
#include <QRLCommon/QRLLog.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "QRLFormat.h"

namespace QRL {

namespace {

// Set while a custom sink is installed: such a sink wants every record.
std::atomic<bool> g_customSink{false};
// These guard sinkSlot(), abortSlot() and recordList() in that order; no function here holds two
// of them at once.
std::mutex g_sinkMutex;
std::mutex g_abortMutex;
std::mutex g_recordMutex;

// Held in leaked heap objects so that logging and abort stay usable while
// other static objects are destroyed at exit.
std::shared_ptr<const LogSink>& sinkSlot() {
  static auto* slot = new std::shared_ptr<const LogSink>();
  return *slot;
}

std::shared_ptr<const AbortHandler>& abortSlot() {
  static auto* slot = new std::shared_ptr<const AbortHandler>();
  return *slot;
}

std::vector<AbortCall>& recordList() {
  static auto* list = new std::vector<AbortCall>();
  return *list;
}

const char* orEmpty(const char* s) noexcept { return s ? s : ""; }

// Lets put skip the formatting when nobody would receive the record. With debug_level 1, level 2
// passes only while a custom sink is installed.
bool wanted(int level) noexcept {
  return g_customSink.load(std::memory_order_acquire) || level <= debug_level;
}

// Appends text with control characters other than tab escaped, so that one
// record stays one line whatever the logged values hold.
void appendEscaped(std::string& out, const std::string& text) {
  static const char hex[] = "0123456789abcdef";
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned they pass unchanged, which keeps UTF-8 text whole.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += "\\x";
      // High digit first: byte 0x1b becomes the four characters \x1b.
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
}

// Level 2 gives "mod [2] a.cpp:10 f: text"; a record without a level has "[-]" in place of "[2]".
void defaultSink(const LogRecord& r) {
  std::string line;
  line.reserve(64 + r.file.size() + r.function.size() + r.text.size());
  line += r.module;
  if (r.hasLevel) {
    line += " [";
    line += std::to_string(r.level);
    line += "] ";
  } else {
    line += " [-] ";
  }
  line += r.file;
  line += ':';
  line += std::to_string(r.line);
  line += ' ';
  line += r.function;
  line += ": ";
  appendEscaped(line, r.text);
  line += '\n';
  // One call for the whole line, because stdio locks the stream per call and several calls could
  // mix the output of two threads.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// force: the default sink shows the record whatever debug_level says.
void emit(const char* module, const char* file, int line, const char* function, bool hasLevel,
          int level, bool force, const char* fmt, va_list ap) noexcept {
  // The function is noexcept, so an exception escaping from the formatting or from a sink would
  // terminate the process.
  try {
    LogRecord record;
    record.module = orEmpty(module);
    record.file = orEmpty(file);
    record.line = line;
    record.function = orEmpty(function);
    record.hasLevel = hasLevel;
    record.level = level;
    record.text = detail::vformat(fmt, ap);

    // This copy keeps the sink alive during the call even if another thread replaces it. An old
    // sink can therefore still be running after setLogSink has returned.
    std::shared_ptr<const LogSink> sink;
    {
      std::lock_guard<std::mutex> guard(g_sinkMutex);
      sink = sinkSlot();
    }
    if (sink) {
      (*sink)(record);
    } else if (force || level <= debug_level) {
      defaultSink(record);
    }
  } catch (...) {
    // A record that cannot be made or delivered is dropped.
  }
}

}  // namespace

// An empty sink brings back the stderr output. The result is the sink that was installed, or an
// empty one, and can be passed back in to restore it.
LogSink setLogSink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  if (sink) {
    next = std::make_shared<const LogSink>(std::move(sink));
  }
  // Declared outside the locked block so that the slot's old reference is dropped after the mutex
  // is released.
  std::shared_ptr<const LogSink> previous;
  {
    std::lock_guard<std::mutex> guard(g_sinkMutex);
    previous = std::exchange(sinkSlot(), next);
    // Stored under the same lock as the slot, so that two concurrent calls cannot leave the flag
    // and the slot disagreeing.
    g_customSink.store(next != nullptr, std::memory_order_release);
  }
  return previous ? *previous : LogSink();
}

// Keeps the bare pointers, so the strings must outlive the Logger. Null ones are accepted: emit
// turns them into empty text.
Logger::Logger(const char* module, const char* file, int line, const char* function,
               const char* function2) noexcept
    : module_(module), file_(file), line_(line), function_(function), function2_(function2) {}

void Logger::put(int level, const char* fmt, ...) const noexcept {
  if (!wanted(level)) {
    return;
  }
  // Formatting and writing may change errno; restoring it lets a caller log between a failed call
  // and its own look at errno.
  const int savedErrno = errno;
  va_list ap;
  va_start(ap, fmt);
  emit(module_, file_, line_, function_ ? function_ : function2_, true, level, false, fmt, ap);
  va_end(ap);
  errno = savedErrno;
}

void Logger::put(const char* fmt, ...) const noexcept {
  // Level-less records carry error lines: filtered as level 1.
  if (!wanted(1)) {
    return;
  }
  const int savedErrno = errno;
  va_list ap;
  va_start(ap, fmt);
  emit(module_, file_, line_, function_ ? function_ : function2_, false, 1, false, fmt, ap);
  va_end(ap);
  errno = savedErrno;
}

Logger Log2(const char* module, const char* file, int line, const char* function,
            const char* function2) noexcept {
  return Logger(module, file, line, function, function2);
}

// ---------------------------------------------------------------------------

namespace {

bool isIdentChar(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool startsWith(const char* s, std::size_t len, const char* prefix) noexcept {
  const std::size_t n = std::strlen(prefix);
  return n <= len && std::memcmp(s, prefix, n) == 0;
}

}  // namespace

QRLFunctionName::QRLFunctionName(const char* pretty) noexcept {
  buf_[0] = '\0';
  if (!pretty) {
    return;
  }
  std::size_t len = std::strlen(pretty);
  // g++ appends the template arguments as " [with T = ...]".
  if (const char* with = std::strstr(pretty, " [with ")) {
    len = static_cast<std::size_t>(with - pretty);
  }

  // The name runs from the last blank outside template brackets (after the
  // return type) to the '(' of the parameter list; operator names may hold
  // brackets, parentheses or blanks of their own.
  std::size_t start = 0;
  std::size_t end = len;
  int depth = 0;
  std::size_t i = 0;
  while (i < len) {
    const char c = pretty[i];
    // Matches only the whole word, so "my_operator" and "operators" are scanned as ordinary names.
    if (depth == 0 && startsWith(pretty + i, len - i, "operator") &&
        (i == 0 || !isIdentChar(pretty[i - 1])) && (i + 8 >= len || !isIdentChar(pretty[i + 8]))) {
      std::size_t j = i + 8;
      while (j < len && pretty[j] == ' ') {
        ++j;
      }
      // Steps over the "()" of a call operator so that the next '(' is the parameter list: "int
      // A::operator()(int)" gives "A::operator()". Blanks after the word no longer move start, so
      // "A::operator bool()" keeps "A::operator bool".
      if (j + 1 < len && pretty[j] == '(' && pretty[j + 1] == ')') {
        j += 2;
      }
      while (j < len && pretty[j] != '(') {
        ++j;
      }
      end = j;
      break;
    }
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      if (depth > 0) {
        --depth;
      }
    } else if (depth == 0 && c == ' ') {
      // The last such blank wins: "int N::F<a b>::g(int)" sets start to 4, ignores the blank
      // inside the brackets and yields "N::F<a b>::g".
      start = i + 1;
    } else if (depth == 0 && c == '(') {
      // clang spells an unnamed namespace as "(anonymous namespace)".
      static const char anon[] = "(anonymous namespace)";
      if (startsWith(pretty + i, len - i, anon)) {
        // Jumps past the whole spelling, so neither its blank moves start nor its '(' ends the
        // name.
        i += sizeof anon - 1;
        continue;
      }
      end = i;
      break;
    }
    ++i;
  }
  // In "char *f(int)" the last blank stands before the '*', which belongs to the return type.
  while (start < end && (pretty[start] == '*' || pretty[start] == '&')) {
    ++start;
  }
  while (end > start && pretty[end - 1] == ' ') {
    --end;
  }
  if (start >= end) {
    // Not a shape we know: keep the text as it is.
    start = 0;
    end = len;
  }
  std::size_t n = end - start;
  if (n > capacity) {
    n = capacity;
  }
  std::memcpy(buf_, pretty + start, n);
  buf_[n] = '\0';
}

// ---------------------------------------------------------------------------

namespace {

// A separate declaration, since g++ does not accept the attribute in this place on a definition.
// It makes the compiler check the arguments against fmt.
void reportAbortV(const char* module, const char* file, int line, const char* function,
                  const char* fmt, ...) noexcept __attribute__((format(printf, 5, 6)));

void reportAbortV(const char* module, const char* file, int line, const char* function,
                  const char* fmt, ...) noexcept {
  va_list ap;
  va_start(ap, fmt);
  emit(module, file, line, function, true, 1, true, fmt, ap);
  va_end(ap);
}

void reportAbort(const char* module, const char* file, int line, const char* function,
                 const char* message) noexcept {
  // The message is an argument and not the format, so a '%' in it is printed as it stands.
  reportAbortV(module, file, line, function, "Assertion failed: %s", orEmpty(message));
}

}  // namespace

// Does not return without a handler. With one, it returns when the handler does and lets the
// handler's exceptions through, so code after a call can run despite the failed assertion.
void abort(const char* module, const char* file, int line, const char* function,
           const char* message) {
  std::shared_ptr<const AbortHandler> handler;
  {
    std::lock_guard<std::mutex> guard(g_abortMutex);
    handler = abortSlot();
  }
  if (!handler) {
    // The process ends here: the report is shown whatever the level.
    reportAbort(module, file, line, function, message);
    std::abort();
  }
  AbortCall call;
  call.module = orEmpty(module);
  call.file = orEmpty(file);
  call.line = line;
  call.function = orEmpty(function);
  call.message = orEmpty(message);
  (*handler)(call);
}

// Swaps the slot the way setLogSink does; an empty handler restores the report followed by
// std::abort.
AbortHandler setAbortHandler(AbortHandler handler) {
  std::shared_ptr<const AbortHandler> next;
  if (handler) {
    next = std::make_shared<const AbortHandler>(std::move(handler));
  }
  std::shared_ptr<const AbortHandler> previous;
  {
    std::lock_guard<std::mutex> guard(g_abortMutex);
    previous = std::exchange(abortSlot(), next);
  }
  return previous ? *previous : AbortHandler();
}

namespace {

std::string describe(const AbortCall& call) {
  return call.file + ":" + std::to_string(call.line) + " " + call.function +
         ": assertion failed: " + call.message;
}

void record(const AbortCall& call) {
  std::lock_guard<std::mutex> guard(g_recordMutex);
  recordList().push_back(call);
}

}  // namespace

AssertionFailure::AssertionFailure(const AbortCall& call)
    : std::logic_error(describe(call)), call_(call) {}

AssertionFailure::~AssertionFailure() = default;

void throwingAbortHandler(const AbortCall& call) {
  // Recorded before the throw, so recordedAborts() shows the failure even when some caller
  // swallows the exception.
  record(call);
  throw AssertionFailure(call);
}

void returningAbortHandler(const AbortCall& call) { record(call); }

std::vector<AbortCall> recordedAborts() {
  std::lock_guard<std::mutex> guard(g_recordMutex);
  return recordList();
}

void clearRecordedAborts() {
  std::lock_guard<std::mutex> guard(g_recordMutex);
  recordList().clear();
}

// Clears before installing, so that no failure seen by the new handler is lost. The list is shared
// by the process: a nested scope also wipes what the outer one recorded.
ScopedAbortHandler::ScopedAbortHandler(AbortHandler handler) {
  clearRecordedAborts();
  previous_ = setAbortHandler(std::move(handler));
}

ScopedAbortHandler::~ScopedAbortHandler() { setAbortHandler(std::move(previous_)); }

// Owned jointly by the capture object and its sink, so a sink call still running in another thread
// keeps valid memory after the capture is destroyed.
struct ScopedLogCapture::State {
  mutable std::mutex mutex;
  std::vector<LogRecord> records;
};

ScopedLogCapture::ScopedLogCapture() : state_(std::make_shared<State>()) {
  // The lambda captures this copy and not the object itself, whose lifetime may be shorter.
  std::shared_ptr<State> state = state_;
  previous_ = setLogSink([state](const LogRecord& r) {
    std::lock_guard<std::mutex> guard(state->mutex);
    state->records.push_back(r);
  });
}

ScopedLogCapture::~ScopedLogCapture() { setLogSink(std::move(previous_)); }

// Returns a copy taken under the lock; records arriving later do not change it.
std::vector<LogRecord> ScopedLogCapture::records() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->records;
}

void ScopedLogCapture::clear() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->records.clear();
}

}  // namespace QRL
