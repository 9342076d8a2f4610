#pragma once
// The processes of a managed host as a table, and the parameters and result
// of running a program there. The library only carries these records: it
// runs nothing itself.
// The process service QRLProcessMBase comes last.

#include <QRLFunctionalityCore/QRLFileType.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace QRL {

// One row of a process table: a process id (1081, -1 when none was read)
// and its values by column name. A row carries only the values (one 1082
// each, Base64, in ascending name order); the names are the table's column
// names at the same positions, sent once for the whole table.
struct QRLFC_EXPORT QRLProcessInfo {
  int pid = -1;
  std::map<std::string, std::string> params;

  // The name of the value at `position` when reading: the column name
  // there; -1 once the names are used up.
  struct QRLFC_EXPORT ReaderParamKey {
    const std::vector<std::string>* names;
    std::size_t position;
    int operator()(const QRLMessageIterator& it, std::string& name) const;
  };
  // The name of the value at `position` when writing: a row that defines
  // the columns names the slot, any other must hold the same name there;
  // -1 for a different name. Writes nothing.
  struct QRLFC_EXPORT WriterParamKey {
    std::vector<std::string>* names;
    std::size_t position;
    bool defining;
    int operator()(QRLMessageIterator& it, const std::string& name) const;
  };

  // Reads the row against the column names. The functor keeps only the
  // pointer, which must stay valid while it is used (the table's Reader
  // owns the names for the length of its call). Fails only without names;
  // values beyond the names, and from the first unreadable one on, are
  // dropped; a name already held keeps its value.
  struct QRLFC_EXPORT Reader {
    explicit Reader(const std::vector<std::string>* columnNames = nullptr) : names(columnNames) {}
    int operator()(const QRLMessageIterator& it, QRLProcessInfo& row) const;

    const std::vector<std::string>* names;
  };
  // Writes the row and collects the column names: empty names are taken
  // from this row's entries, held ones must match them in number and at
  // each position. Fails (-1) without names, for a row whose entries
  // differ from the names (then before writing anything when the number
  // differs; what was written before a different name stays), and when a
  // value cannot be written. The same rule for the pointer as the Reader.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    explicit Writer(std::vector<std::string>* columnNames = nullptr) : names(columnNames) {}
    int operator()(QRLMessageIterator& it, const QRLProcessInfo& row) const;

    std::vector<std::string>* names;
  };
};

// A process table: rows (1080, at least one) with their column names (1083,
// in column order, after the rows) and seven counters.
class QRLFC_EXPORT QRLProcessList {
 public:
  std::vector<QRLProcessInfo> processes;
  int counter1035 = 0;
  int counter1036 = 0;
  int counter1037 = 0;
  int counter1038 = 0;
  int counter1039 = 0;
  int counter1046 = 0;
  int counter1040 = 0;

  // Rows are appended. Fails for an unreadable column name and without any
  // row (a table written without rows does not read back); a row that
  // fails is dropped, rows before it stay. Absent counters keep their
  // values.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLProcessList& list) const;
  };
  // Fails (-1) at the first row whose names do not match the first
  // non-empty row's, and when a column name cannot be written; what was
  // written before stays.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    static constexpr int getNSID() noexcept { return 292; }
    static constexpr int getTypeID() noexcept { return 138; }
    int operator()(QRLMessageIterator& it, const QRLProcessList& list) const;
  };
};

// The identity a program runs as: the user and groups of a file operation
// (on the record's own node) and two secrets (1393, 1394, Base64), which
// are never logged. A default record names no user (uid -1), never uid 0.
struct QRLFC_EXPORT QRLProgCredentials {
  QRLUserCredentials userCredentials;
  std::string text1393;
  std::string text1394;

  // Never fails; absent secrets keep their values.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLProgCredentials& creds) const;
  };
  // Always 0; both secrets are written, also when empty.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProgCredentials& creds) const;
  };
};

// One program run: two lists of texts (1390, 1391, Base64 each), the
// standard input and output element 1395 (the input text and three flags)
// and the credentials to run under (1158).
//
// For the service that runs it: the caller's right to run as the named user
// is the service's to check; the two lists are handed to the program as an
// argument vector, never through a shell; a record without a user names no
// user (uid -1) and must not run as uid 0.
struct QRLFC_EXPORT QRLProcessMExecParams {
  std::vector<std::string> list1390;
  std::vector<std::string> list1391;
  QRLProgCredentials credentials;
  std::string input;
  bool flag1057 = false;
  bool flag1396 = false;
  bool flag2085 = false;

  // The node 1395: the input (1054, kept when absent) and each flag set to
  // whether its element is present. Never fails.
  struct QRLFC_EXPORT ReaderStdio {
    int operator()(const QRLMessageIterator& it, QRLProcessMExecParams& params) const;
  };
  // The input, then an empty element for each flag that is true. Always 0.
  struct QRLFC_EXPORT WriterStdio : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProcessMExecParams& params) const;
  };

  // List items are appended; fails for an unreadable item (items before it
  // stay). Absent 1395 and 1158 leave their fields as they were.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLProcessMExecParams& params) const;
  };
  // Always 0.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProcessMExecParams& params) const;
  };
};

// The result of a program run: a result code (1192) and two output texts
// (1396 and 1057, Base64).
struct QRLFC_EXPORT QRLProcessMExecOutput {
  int result = 0;
  std::string output1396;
  std::string output1057;

  // Fails without a readable 1192 (nothing changed); absent texts keep
  // their values.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLProcessMExecOutput& out) const;
  };
  // Always 0; both texts are written, also when empty.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLProcessMExecOutput& out) const;
  };
};

// The process service: the process table of the host, and running a program
// there. Implemented by the agent's process module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLProcessMBase : public QRLFunctional {
 public:
  QRLProcessMBase() = default;
  QRLProcessMBase(const QRLProcessMBase&) = default;
  QRLProcessMBase& operator=(const QRLProcessMBase&) = default;
  virtual ~QRLProcessMBase();

  virtual int getProcesses(QRLProcessList& processes) = 0;
  // Runs the program as the credentials of params say; on 0 output holds
  // its result and output.
  virtual int execute(const QRLProcessMExecParams& params, QRLProcessMExecOutput& output) = 0;
};

}  // namespace QRL
