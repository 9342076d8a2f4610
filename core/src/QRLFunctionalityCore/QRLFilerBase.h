#pragma once
// The file service: entries, listings, file operations and transfers of
// file content, on behalf of a user. Implemented by the agent's file
// module.

#include <QRLFunctionalityCore/QRLFile.h>
#include <QRLFunctionalityCore/QRLFileType.h>
#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>

#include <string>

namespace QRL {

// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Each runs as the user and groups of
// its credentials. `mask` asks for the attributes of QRLFileType to fill.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLFilerBase : public QRLFunctional {
 public:
  // The marker at the start of a path that stands for the upload folder of
  // the client session that sent the message: "$SESSION$".
  // QRLFilePathReader expands it into a path text; the client can place
  // links in its folder (createLink), so an implementation must open such a
  // path through openU of <QRLCommon/QRLFile.h> (or QRLFile), which opens it
  // beneath the folder and refuses any link, never through open(2) or a
  // stream. The client id comes from the message's session or origin
  // header, which this library does not verify: the transport must have
  // authenticated the sender before a session path is trusted.
  static const std::string SESSION_DIR;

  QRLFilerBase() = default;
  QRLFilerBase(const QRLFilerBase&) = default;
  QRLFilerBase& operator=(const QRLFilerBase&) = default;
  virtual ~QRLFilerBase();

  virtual int getFileInfo(const std::string& path, unsigned int mask,
                          const QRLUserCredentials& creds, QRLFileType& entry) = 0;
  // The entries of a folder that pass the filter, as entry's children.
  virtual int listDirectory(const std::string& path, const QRLFileFilter& filter, unsigned int mask,
                            const QRLUserCredentials& creds, QRLFileType& entry) = 0;
  // The same for the whole tree below path, nested as it lies on disk.
  virtual int listTree(const std::string& path, const QRLFileFilter& filter, unsigned int mask,
                       const QRLUserCredentials& creds, QRLFileType& entry) = 0;
  virtual int createDirectory(const std::string& path, const QRLSecurityAttributes& attrs,
                              const QRLFilerOptions& options, const QRLUserCredentials& creds) = 0;
  virtual int createFile(const std::string& path, const QRLSecurityAttributes& attrs,
                         const QRLFilerOptions& options, const QRLUserCredentials& creds) = 0;
  virtual int remove(const std::string& path, const QRLFilerOptions& options,
                     const QRLUserCredentials& creds) = 0;
  virtual int move(const std::string& from, const std::string& to, const QRLFilerOptions& options,
                   const QRLUserCredentials& creds) = 0;
  virtual int copy(const std::string& from, const std::string& to, const QRLFilerOptions& options,
                   const QRLUserCredentials& creds) = 0;
  // Sets the attributes of entry whose bit is set in its mask.
  virtual int setFileInfo(const std::string& path, const QRLFileType& entry,
                          const QRLUserCredentials& creds) = 0;
  virtual int createLink(const std::string& target, const std::string& link,
                         const QRLFilerOptions& options, const QRLUserCredentials& creds) = 0;
  virtual int readLink(const std::string& link, const QRLUserCredentials& creds,
                       std::string& target) = 0;
  // One piece of a file: path, offset and size say which; data receives it.
  virtual int readPiece(QRLFileInfo& piece, const QRLUserCredentials& creds) = 0;
  // Stores one piece at its path and offset.
  virtual int writePiece(const QRLFileInfo& piece, const QRLFilerOptions& options,
                         const QRLSecurityAttributes* attrs, const QRLUserCredentials& creds) = 0;
  // Sends the whole content of a source to its destination path, piece by
  // piece, between its start and finish.
  virtual int upload(QRLFileUploadInfo& source, const QRLUserCredentials& creds) = 0;
  // Receives the content at the sink's path into the sink.
  virtual int download(QRLFileDownloadInfo& sink, const QRLUserCredentials& creds) = 0;
};

}  // namespace QRL
