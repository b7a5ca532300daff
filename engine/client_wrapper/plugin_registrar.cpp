/*
 * Keeps one registrar object for each engine registrar and frees it, with its plug-ins, when the
 * engine reports that registrar destroyed or on reset. Both paths detach the object from the
 * manager's map before plug-in destructors run.
 */
#include "quorvane_engine/plugin_registrar.h"

#include <utility>

namespace quorvane::engine {

PluginRegistrar::PluginRegistrar(QvRegistrarRef registrar)
    : _registrar(registrar), _messenger(QvRegistrarGetMessenger(registrar))
{
}

PluginRegistrar::~PluginRegistrar()
{
    // A vector does not promise the order in which it destroys its elements, so this loop fixes
    // it; _messenger still exists while the plug-in destructors run.
    while (!_plugins.empty())
        _plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        _plugins.push_back(std::move(plugin));
}

PluginRegistrarManager& PluginRegistrarManager::instance()
{
    static PluginRegistrarManager manager;
    return manager;
}

PluginRegistrar* PluginRegistrarManager::registrarFor(QvRegistrarRef registrar)
{
    if (!registrar)
        return nullptr;
    auto& slot = _registrars[registrar];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(registrar);
        QvRegistrarSetDestructionCallback(registrar, &PluginRegistrarManager::onRegistrarDestroyed, this);
    }
    return slot.get();
}

void PluginRegistrarManager::reset()
{
    auto registrars = std::move(_registrars);
    _registrars.clear();
    // Unhook every registrar before freeing any, so the engine no longer calls back for objects
    // that are gone.
    for (auto& [ref, registrar] : registrars)
        QvRegistrarSetDestructionCallback(ref, nullptr, nullptr);
    registrars.clear();
}

void PluginRegistrarManager::onRegistrarDestroyed(QvRegistrarRef registrar, void* userData)
{
    auto* manager = static_cast<PluginRegistrarManager*>(userData);
    const auto it = manager->_registrars.find(registrar);
    if (it == manager->_registrars.end())
        return;
    // Take it out of the map first: plug-in destructors may ask the manager for registrars again.
    auto owned = std::move(it->second);
    manager->_registrars.erase(it);
    owned.reset();
}

} // namespace quorvane::engine
