// Plug-ins and their registrars. A registrar object wraps the engine's registrar of one plug-in name: it
// gives the plug-in its messenger and view, and owns the plug-in objects added to it until the engine tears
// the registrar down.
#pragma once

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/engine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::engine {

// Base of the objects that a plug-in leaves in its registrar's care.
class Plugin {
public:
    virtual ~Plugin() = default;
};

class PluginRegistrar {
public:
    explicit PluginRegistrar(QvRegistrarRef registrar);
    // Frees the plug-in objects, newest first, before the messenger.
    virtual ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    QvRegistrarRef ref() const { return _registrar; }
    BinaryMessenger* messenger() { return &_messenger; }
    // The engine's view of the registrar (the main view), or null.
    QvViewRef view() const { return QvRegistrarGetView(_registrar); }
    // Takes ownership of the plug-in object.
    void addPlugin(std::unique_ptr<Plugin> plugin);

private:
    QvRegistrarRef _registrar;
    EngineMessenger _messenger;
    std::vector<std::unique_ptr<Plugin>> _plugins;
};

// Keeps one registrar object per engine registrar, created on first request and freed when the engine
// destroys that registrar. One manager per module that links this wrapper.
class PluginRegistrarManager {
public:
    static PluginRegistrarManager& instance();
    PluginRegistrar* registrarFor(QvRegistrarRef registrar);
    // Frees every registrar object (and its plug-ins) now; the engine's registrars stay.
    void reset();

private:
    static void onRegistrarDestroyed(QvRegistrarRef registrar, void* userData);
    std::map<QvRegistrarRef, std::unique_ptr<PluginRegistrar>> _registrars;
};

// What hands registrars out by plug-in name during plug-in registration.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    virtual QvRegistrarRef registrarForPlugin(const std::string& pluginName) = 0;
};

} // namespace quorvane::engine
