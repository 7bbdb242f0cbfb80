#pragma once

#include "skin/core/LayoutComponentFactory.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

#include <memory>

namespace skin_widgets_test
{
/** A fixture with a factory made after the widget plug-ins were installed; the installer is
    withdrawn afterwards so that no other test's factory gets it by accident. */
class WidgetFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sorvane::installWidgetPlugins();
        factory = std::make_unique<sorvane::LayoutComponentFactory>();
    }

    void TearDown() override
    {
        factory.reset();
        sorvane::LayoutComponentFactory::setPluginInstaller ({});
    }

    std::unique_ptr<sorvane::LayoutComponentFactory> factory;
};
} // namespace skin_widgets_test
