#pragma once
// The agent instance's folders: the instance root, its configuration folder,
// the clients' upload folders and the global configuration file.

#include <QRLCommon/QRLCommonExport.h>

#include <string>
#include <utility>

namespace QRL {

// A path text. leaf() builds a file name inside it and refuses names that
// would lead out of it; an empty pathSimple (text "") makes every file
// operation on it fail.
class QRL_COMMON_EXPORT pathSimple {
 public:
  pathSimple() = default;
  explicit pathSimple(std::string text) : text_(std::move(text)) {}

  // The file `name` inside this folder. A name that is empty, ".", "..",
  // or holds a "/" or a NUL gives an empty pathSimple, and so does any name
  // inside an empty one.
  pathSimple leaf(const std::string& name) const;

  operator std::string() const { return text_; }
  const std::string& str() const noexcept { return text_; }

 private:
  std::string text_;
};

// The folders of the instance whose root was current when the object was
// made (see instanceRoot); copies see the same root.
class QRL_COMMON_EXPORT QRLInstanceFolders {
 public:
  // The folders that belong to one client of the agent.
  class QRL_COMMON_EXPORT client {
   public:
    // The client's upload folder, root + "/clients/" + id + "/uploads".
    // The id comes from a peer's message: only ids of [A-Za-z0-9._-], 1 to
    // 255 bytes, other than "." and "..", are accepted; any other gives -1
    // (errno EINVAL) and nothing is created. With `create` the missing
    // folders are made (mode 0700; a missing root is made too when its
    // parent exists); a component below the root that exists but is not a
    // directory, or is a symbolic link, gives -1. Without `create` the disk
    // is not touched. 0 on success, when `folder` receives the text; on
    // failure it is left as it was. The text is checked only now: open a
    // path inside the folder with openU of <QRLCommon/QRLFile.h>, which
    // refuses links placed in it or swapped for its folders later.
    int uploads(bool create, std::string& folder) const;

   private:
    friend class QRLInstanceFolders;
    client(std::string root, std::string id) : root_(std::move(root)), id_(std::move(id)) {}

    std::string root_;
    std::string id_;
  };

  QRLInstanceFolders();

  // The configuration folder, root + "/etc".
  pathSimple etc() const;

  // The client with this id; the id is checked by the client's operations.
  client getClient(const std::string& id) const;

 private:
  std::string root_;
};

// The instance root: taken once, on first use, from the environment
// variable QRL_INSTANCE_ROOT when it holds an absolute path, else
// "/var/lib/qrl". Thread-safe.
QRL_COMMON_EXPORT std::string instanceRoot();

// Replaces the instance root (for tests). A path that is not absolute, or
// holds a NUL, is refused and changes nothing; trailing slashes are dropped.
QRL_COMMON_EXPORT void setInstanceRoot(const std::string& absolutePath);

// The agent's global configuration file, a message in text form:
// instanceRoot() + "/etc/agent.conf" unless overridden. Thread-safe.
QRL_COMMON_EXPORT std::string getConfigurationFile();

// Overrides the configuration file's path (for tests); an empty path
// restores the default.
QRL_COMMON_EXPORT void setConfigurationFile(const std::string& path);

// For tests, so that both ways of opening a path inside an upload folder
// run on one kernel: with false, openat2 answers openU ENOSYS as a kernel
// without it would, and openU walks the path name by name from then on;
// true asks the kernel again.
QRL_COMMON_EXPORT void setOpenat2Enabled(bool enabled);

}  // namespace QRL
