#pragma once

#include "core/DataRoot.h"

#include <functional>

class AddressOpener;
class DocumentLoader;
class HtmlView;
class MessageBoxes;
class Notifier;
class QWidget;

// What the main window is given from outside: where its files live and the adapters it talks
// to the world through. Tests hand in their own message boxes, opener and news view.
struct AppContext {
    DataRoot root;
    DocumentLoader& loader;
    MessageBoxes& messages;
    AddressOpener& opener;
    // Makes the on-screen news view; empty means the real web view.
    std::function<HtmlView*(QWidget* parent)> makeNewsView;
    // Where notices of news go; none means the desktop's notification service.
    Notifier* notifier = nullptr;
    // Whether the saved feeds refresh by themselves after start-up (tests that count requests
    // turn it off).
    bool refreshInBackground = true;
};
