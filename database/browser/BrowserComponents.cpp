/*
 * Gives the layout manager's factory one plug-in per browser widget, so that it can build them for
 * the skin's elements.
 */
#include "database/browser/BrowserComponents.h"

#include "database/browser/DatabaseColumnNavigationComponent.h"
#include "database/browser/FilesColumnNavigationComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutManager.h"

namespace samples
{
void registerBrowserComponents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& factory = sorvane::LayoutManager::getInstance().getFactory();
    // Each plug-in is handed over as a unique_ptr, so ownership passes to the factory.
    factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<DatabaseColumnNavigationComponent>>());
    factory.addPlugin (std::make_unique<sorvane::ComponentPluginImplementation<FilesColumnNavigationComponent>>());
}

void unregisterBrowserComponents() {}
} // namespace samples
