// Helpers shared by the tests: temporary folder trees and small file tools.
#pragma once

#include <QTemporaryDir>
#include <string>

namespace testsupport {

/// A temporary folder that is removed again, with helpers to fill it.
class TempTree {
public:
    TempTree();
    /// The folder's path, without a trailing "/".
    std::string root() const;
    /// path below the root, joined with "/".
    std::string path(const std::string& rel) const;
    /// Creates a folder (and its parents) below the root.
    void mkdir(const std::string& rel) const;
    /// Creates a file (and its folders) below the root with the given content.
    void write(const std::string& rel, const std::string& content = {}) const;
    /// Creates a symbolic link at rel pointing to target (taken as it stands).
    void symlink(const std::string& target, const std::string& rel) const;

private:
    QTemporaryDir Dir;
};

} // namespace testsupport
