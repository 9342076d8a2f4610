#include <QRLFunctionalityCore/QRLConfig.h>
#include <QRLFunctionalityCore/QRLOptionsFile.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>
#include <QRLFunctionalityCore/internal/QRLFieldHelpers.h>
#include <QRLMessage/QRLMessageContainers.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace QRL {

namespace {

typedef boost::program_options::basic_option<char> Option;
typedef std::vector<Option> OptionList;

// The 1018 values of the current node, appended to values; none is no
// error.
int readValues(const QRLMessageIterator& it, std::vector<std::string>& values) {
  const QRLReaderListT<int, QRLReaderListDataT<TextReader> > reader(kElemValue, false);
  return reader(it, values);
}

// One 1390 element, added to the options read so far.
struct OptionReader {
  int operator()(const QRLMessageIterator& it, OptionList& options) const {
    std::string name;
    // A missing name is a nameless option.
    it.getValue(name, kElemName);
    if (name.empty()) {
      Option option;
      readValues(it, option.value);
      if (option.value.size() != 1) {
        return -1;
      }
      options.push_back(std::move(option));
      return 0;
    }
    std::size_t i = 0;
    while (i < options.size() && options[i].string_key != name) {
      ++i;
    }
    if (i == options.size()) {
      options.push_back(Option());
      options.back().string_key = name;
    }
    // A named element without values still names the option.
    readValues(it, options[i].value);
    return 0;
  }
};

// The shapes a file can hold and read back.
bool isStorable(const Option& option) {
  return option.string_key.empty() ? option.value.size() == 1 : !option.value.empty();
}

}  // namespace

QRLProgramOptions::serializer::~serializer() {}

QRLOptionsFileSerializer::QRLOptionsFileSerializer(const std::string& path) : m_path(path) {}

int QRLOptionsFileSerializer::read(OptionList& options) const {
  QRLMessageHolder message(QRLMsgFactory::createNew());
  if (message.get() == nullptr) {
    return -1;
  }
  if (message->fromTextFile(m_path) != 0) {
    return -1;
  }
  // Released before the holder destroys the message.
  const std::unique_ptr<QRLMessageIterator> it(message->newIterator());
  if (!it) {
    return -1;
  }
  OptionList read;
  const QRLReaderListT<int, OptionReader> reader(kElemOption, false);
  if (reader(*it, read) != 0) {
    return -1;
  }
  options.swap(read);
  return 0;
}

int QRLOptionsFileSerializer::write(const OptionList& options) const {
  for (const Option& option : options) {
    if (!isStorable(option)) {
      return -1;
    }
  }
  QRLMessageHolder message(QRLMsgFactory::createNew());
  if (message.get() == nullptr) {
    return -1;
  }
  if (message->create(nullptr) != 0) {
    return -1;
  }
  if (!options.empty()) {
    const std::unique_ptr<QRLMessageIterator> it(message->newIterator());
    if (!it) {
      return -1;
    }
    if (makeListWriter(optionWriter(), kElemOption)(*it, options) != 0) {
      return -1;
    }
  }
  return message->toTextFile(m_path);
}

int optionWriter::operator()(QRLMessageIterator& it, const Option& option) const {
  if (!option.string_key.empty() && it.putValue(option.string_key, kElemName) != 0) {
    return -1;
  }
  if (option.value.empty()) {
    return -1;
  }
  return makeListWriter(TextWriter(), kElemValue)(it, option.value);
}

}  // namespace QRL
