#pragma once
// Program options saved to and loaded from an options file: a message in
// the agent's text form with one element per option.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/program_options/option.hpp>
#include <string>
#include <vector>

namespace QRL {

namespace QRLProgramOptions {

// How the agent's program-options handling loads and saves option sets.
class QRLFC_EXPORT serializer {
 public:
  serializer() = default;
  serializer(const serializer&) = default;
  serializer& operator=(const serializer&) = default;

  // 0 and options replaced by the stored set; -1 and options unchanged on
  // any failure.
  virtual int read(std::vector<boost::program_options::basic_option<char> >& options) const = 0;
  // Stores the whole set; -1 when nothing was stored.
  virtual int write(
      const std::vector<boost::program_options::basic_option<char> >& options) const = 0;
  virtual ~serializer();
};

}  // namespace QRLProgramOptions

// An options file at a fixed path. Under the root, one element 1390 per
// option in list order, holding the name at 1026 (left out for a nameless
// option) and one 1018 per value. A name that occurs in several elements is
// read as one option, at its first place, with all their values in file
// order. Copies share nothing but the path; the file itself is not locked.
class QRLFC_EXPORT QRLOptionsFileSerializer : public QRLProgramOptions::serializer {
 public:
  explicit QRLOptionsFileSerializer(const std::string& path);

  // Fails for a missing or unparsable file and for a nameless option
  // without exactly one value; options are then left as they were. A named
  // option without values is read with an empty value list.
  int read(std::vector<boost::program_options::basic_option<char> >& options) const override;
  // Replaces the file atomically (a new file is readable by its owner
  // only), else leaves it as it was: the list is checked first, and an
  // option without values or a nameless option without exactly one value
  // fails the whole write, since such a file would not read back.
  int write(const std::vector<boost::program_options::basic_option<char> >& options) const override;

 private:
  std::string m_path;
};

// Writes one option on its item node: the name at 1026 unless it is empty,
// then one 1018 per value. -1 when the name cannot be written or there is
// no value, 1 when a value fails (the items before it stay).
struct QRLFC_EXPORT optionWriter : QRLWriterBase {
  int operator()(QRLMessageIterator& it,
                 const boost::program_options::basic_option<char>& option) const;
};

}  // namespace QRL
