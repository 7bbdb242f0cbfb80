/*
 * Hands out the engine's two factories and installs the video one.
 */
#include "shell/EngineFactories.h"

#include "effects/fx/QuelbraneMiniFxFactory.h"

namespace quelbrane_program
{
vorx::MiniFxFactoryCreator& getMiniFxFactoryCreator()
{
    return quelbrane_engine::QuelbraneMiniFxFactoryCreator::getInstance();
}

quelbrane_engine::VideoFactory& getVideoFactory()
{
    // Built on the first call; the engine receives this object's address, not a copy.
    static quelbrane_engine::DummyVideoFactory factory;
    return factory;
}

void installEngineFactories()
{
    quelbrane_engine::VideoFactory::setInstance (&getVideoFactory());
}
} // namespace quelbrane_program
