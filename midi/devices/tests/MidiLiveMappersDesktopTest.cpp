#include "midi/devices/MidiLiveMappers.h"

#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>
