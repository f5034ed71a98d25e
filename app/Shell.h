// SPDX-License-Identifier: GPL-3.0-or-later
// The shell actions on result rows, behind one small interface so that tests
// replace them and no program starts while they run.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

class IShell {
public:
    /// Called when no program could be asked to act on the item; it may come
    /// after the action has returned, while Parent still exists.
    using TFailed = std::function<void()>;

    virtual ~IShell() = default;
    /// Opens the item with the program the desktop associates with it.
    virtual void Open(QWidget* Parent, const std::string& Path, TFailed Failed) = 0;
    /// Shows a file manager window on the item's folder with the item selected.
    virtual void ShowInFolder(QWidget* Parent, const std::string& Path, TFailed Failed) = 0;
    /// Shows one properties dialog for the items.
    virtual void ShowProperties(QWidget* Parent, const std::vector<std::string>& Paths) = 0;

    /// The shell in use: the desktop's unless a test has set another.
    static IShell& Instance();
    /// Replaces the shell in use (nullptr restores the desktop's). The caller
    /// keeps ownership.
    static void SetInstance(IShell* shell);
};

/// The desktop's shell: the associated program through the desktop services,
/// the file manager over D-Bus; without a file manager, the item's folder is
/// opened instead of showing the item, and the program's own properties
/// dialog stands in for the file manager's. Every action returns at once.
class TDesktopShell : public IShell {
public:
    void Open(QWidget* Parent, const std::string& Path, TFailed Failed) override;
    void ShowInFolder(QWidget* Parent, const std::string& Path, TFailed Failed) override;
    void ShowProperties(QWidget* Parent, const std::vector<std::string>& Paths) override;
};
