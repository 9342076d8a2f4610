#include <QRLFunctionalityCore/QRLEnvCache.h>
#include <QRLFunctionalityCore/QRLInfo.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace QRL {

namespace {

const int kTranslateId = 1912;  // the translate flag, carried as presence

// A message and an iterator on it, both released on every way out.
struct OwnedMessage {
  QRLMessage* msg = nullptr;
  QRLMessageIterator* it = nullptr;

  OwnedMessage() = default;
  OwnedMessage(const OwnedMessage&) = delete;
  OwnedMessage& operator=(const OwnedMessage&) = delete;
  ~OwnedMessage() {
    delete it;
    if (msg != nullptr) msg->destroy();
  }
};

}  // namespace

QRLInfo::QRLInfo() : name(), message(), translate(true), parameters() {}

QRLInfo::QRLInfo(const std::string& text, const std::string& infoName, bool translateText)
    : name(infoName), message(text), translate(translateText), parameters() {}

QRLInfo::QRLInfo(const QRLInfo&) = default;
QRLInfo::QRLInfo(QRLInfo&&) noexcept = default;
QRLInfo& QRLInfo::operator=(const QRLInfo&) = default;
QRLInfo& QRLInfo::operator=(QRLInfo&&) noexcept = default;
QRLInfo::~QRLInfo() = default;

QRLInfo& QRLInfo::operator=(const std::string& text) {
  parameters.clear();
  message = text;
  return *this;
}

QRLInfo& QRLInfo::setParameter(const QRLInfo& p) {
  // p may be one of the parameters about to be removed, or this info.
  QRLInfo copy(p);
  parameters.erase(copy.name);
  std::string key = copy.name;
  parameters.emplace(std::move(key), std::move(copy));
  return *this;
}

QRLInfo& QRLInfo::addParameter(const QRLInfo& p) {
  QRLInfo copy(p);
  std::string key = copy.name;
  // A multimap inserts after the elements of an equal key.
  parameters.emplace(std::move(key), std::move(copy));
  return *this;
}

QRLInfo* QRLInfo::getParameter(const std::string& parameterName) {
  const Parameters::iterator i = parameters.find(parameterName);
  return i == parameters.end() ? nullptr : &i->second;
}

const QRLInfo* QRLInfo::getParameter(const std::string& parameterName) const {
  const Parameters::const_iterator i = parameters.find(parameterName);
  return i == parameters.end() ? nullptr : &i->second;
}

std::string QRLInfo::getParameterByPath(const std::string& path) const {
  const QRLInfo* current = this;
  std::string::size_type pos = 0;
  for (;;) {
    pos = path.find_first_not_of('/', pos);
    if (pos == std::string::npos) return current->toString();
    const std::string::size_type end = path.find('/', pos);
    const std::string segment =
        path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    const std::pair<Parameters::const_iterator, Parameters::const_iterator> range =
        current->parameters.equal_range(segment);
    if (range.first == range.second) return std::string();
    if (end == std::string::npos) {
      std::string out;
      appendJoined(range.first, range.second, out, MAX_TEXT_SIZE);
      return out;
    }
    // The rest of the path applies to the first parameter of the name.
    current = &range.first->second;
    pos = end;
  }
}

std::string QRLInfo::toString() const {
  std::string out;
  expandInto(out, MAX_TEXT_SIZE);
  return out;
}

void QRLInfo::appendJoined(Parameters::const_iterator first, Parameters::const_iterator last,
                           std::string& out, std::size_t limit) {
  for (Parameters::const_iterator i = first; i != last; ++i) {
    if (i != first) out += ',';
    i->second.expandInto(out, limit);
    if (out.size() > limit) return;
  }
}

void QRLInfo::expandInto(std::string& out, std::size_t limit) const {
  const std::string& text = message;
  // Each name is expanded once per call and then copied: a text repeating
  // a placeholder must not expand the parameters' own nesting again each
  // time.
  std::map<std::string, std::string> expanded;
  std::string::size_type done = 0;  // end of the last placeholder
  std::string::size_type open = text.find('%');
  while (open != std::string::npos && open + 1 < text.size()) {
    const std::string::size_type close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, done, open - done);
    done = close + 1;
    std::string key = text.substr(open + 1, close - open - 1);
    const std::pair<Parameters::const_iterator, Parameters::const_iterator> range =
        parameters.equal_range(key);
    if (range.first != range.second) {
      const std::map<std::string, std::string>::const_iterator known = expanded.find(key);
      if (known != expanded.end()) {
        out += known->second;
      } else {
        const std::string::size_type start = out.size();
        appendJoined(range.first, range.second, out, limit);
        // Only a complete expansion may be reused.
        if (out.size() <= limit) expanded.emplace(std::move(key), out.substr(start));
      }
    }
    if (out.size() > limit) break;
    open = text.find('%', done);
  }
  out.append(text, done, std::string::npos);
}

void QRLInfo::swap(QRLInfo& o) noexcept {
  if (this == &o) return;
  name.swap(o.name);
  message.swap(o.message);
  std::swap(translate, o.translate);
  parameters.swap(o.parameters);
}

int QRLInfo::serializeToString(std::string& out) const {
  OwnedMessage m;
  m.msg = QRLMsgFactory::createNew();
  if (m.msg == nullptr) return -13;
  if (m.msg->create(nullptr) != 0) return -11;
  m.it = m.msg->newIterator();
  if (m.it == nullptr) return -13;
  if (m.it->putObject(*this, kElemInfo) != 0) return -13;
  char* text = m.msg->toText(nullptr, std::string(), QRL_MESSAGE_VERSION);
  if (text == nullptr) return -13;
  out.assign(text);
  std::free(text);
  return 0;
}

int QRLInfo::deserializeFromString(const char* text) {
  if (text == nullptr) return -6;
  OwnedMessage m;
  m.msg = QRLMsgFactory::createNew();
  if (m.msg == nullptr) return -13;
  if (m.msg->create(nullptr) != 0) return -11;
  if (m.msg->fromText(text, nullptr) != 0) return -5;
  m.it = m.msg->newIterator();
  if (m.it == nullptr) return -13;
  // Read into a fresh info so that a failure leaves this one as it was.
  QRLInfo fresh;
  if (m.it->getObject(fresh, kElemInfo) != 0) return -5;
  swap(fresh);
  return 0;
}

int QRLInfo::Reader::operator()(const QRLMessageIterator& it, QRLInfo& info) const {
  if (it.getValueBase64(info.message, kElemInfoText) != 0) return -1;
  if (it.getValue(info.name, kElemName) != 0) return -1;
  info.translate = it.seekPresence(kTranslateId) == 0;
  info.parameters.clear();
  if (it.firstChild(kElemParameter) != 0) return 0;
  int result = 0;
  if (depth >= MAX_PARAMETER_DEPTH) {
    // Each level costs a frame of this reader: refuse before the stack
    // does.
    result = -1;
  } else {
    const Reader inner(depth + 1);
    do {
      // The key is the parameter's own name (1026), which reading it needs
      // anyway.
      QRLInfo p;
      if (inner(it, p) != 0) {
        result = -1;
        break;
      }
      std::string key = p.name;
      info.parameters.emplace(std::move(key), std::move(p));
    } while (it.nextSibling(kElemParameter) == 0);
  }
  it.seekUp();
  return result;
}

int QRLInfo::Writer::operator()(QRLMessageIterator& it, const QRLInfo& info) const {
  int result = it.putValueBase64(info.message, kElemInfoText);
  if (result != 0) return result;
  result = it.putValue(info.name, kElemName);
  if (result != 0) return result;
  if (info.translate) {
    result = it.putChild(kTranslateId);
    if (result != 0) return result;
  }
  // Parameters are plain items: no namespace or type of their own.
  for (Parameters::const_iterator i = info.parameters.begin(); i != info.parameters.end(); ++i) {
    if (it.newChild(kElemParameter) != 0) return 1;
    result = (*this)(it, i->second);
    it.seekUp();
    if (result != 0) return 1;
  }
  return 0;
}

// ------------------------------------------------------------------ QRLEnvInfo

QRLEnvInfo::QRLEnvInfo(const QRLEID& eid) : QRLInfo("%title%", "env", true) {
  const boost::intrusive_ptr<QRLEnvCache> cache = envCache();
  const boost::shared_ptr<QRLEnv> env =
      cache ? cache->getEnvCopy(eid) : boost::shared_ptr<QRLEnv>();
  if (env) {
    fill(*env);
    return;
  }
  const std::string text = eid.toString();
  setParameter(QRLInfo(text, "eid", true));
  setParameter(QRLInfo(text, "title", true));
}

QRLEnvInfo::QRLEnvInfo(const QRLEnv& env) : QRLInfo("%title%", "env", true) { fill(env); }

QRLEnvInfo::QRLEnvInfo(const QRLEnvInfo&) = default;

QRLEnvInfo& QRLEnvInfo::operator=(const QRLEnvInfo&) = default;

QRLEnvInfo::~QRLEnvInfo() = default;

void QRLEnvInfo::fill(const QRLEnv& env) {
  setParameter(QRLInfo(env.getEID().toString(), "eid", true));
  setParameter(QRLInfo(env.getTitle(), "title", true));
  setParameter(QRLInfo(std::string(env.getType().c_str()), "type", true));
}

}  // namespace QRL
