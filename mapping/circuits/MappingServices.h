#pragma once

namespace mapping
{
/** The program's shutdown step for the controller mapping services: empties the control
    centre's table of controller mappings (when a centre exists), then deletes the keyboard
    mapping preset registry and the holder of the mapped plug-in, each only when it exists
    and each under its own creation lock. Message thread, at shutdown, after the session is
    gone. */
void deleteMappingServices();
} // namespace mapping
