#include "framework/services/PowerEvents.h"

#include <juce_events/juce_events.h>

#include <dbus/dbus.h>

#include <atomic>
#include <thread>

namespace power
{
namespace
{
/** Listens on the system bus for the login manager's PrepareForSleep signal: true
    before the system sleeps, false after it has woken. Events are posted to the
    message thread, where the registry's callbacks run. */
class LoginManagerSource : public PowerEventSource
{
public:
    explicit LoginManagerSource (DBusConnection* c) : connection (c)
    {
        thread = std::thread ([this] { run(); });
    }

    ~LoginManagerSource() override
    {
        shouldExit = true;
        thread.join();
        dbus_connection_unref (connection);
    }

    static std::unique_ptr<PowerEventSource> create()
    {
        DBusError error;
        dbus_error_init (&error);
        auto* connection = dbus_bus_get_private (DBUS_BUS_SYSTEM, &error);
        if (connection == nullptr)
        {
            dbus_error_free (&error);
            return nullptr;
        }
        dbus_connection_set_exit_on_disconnect (connection, false);
        dbus_bus_add_match (connection, "type='signal',interface='org.freedesktop.login1.Manager',member='PrepareForSleep'", &error);
        if (dbus_error_is_set (&error))
        {
            dbus_error_free (&error);
            dbus_connection_close (connection);
            dbus_connection_unref (connection);
            return nullptr;
        }
        return std::make_unique<LoginManagerSource> (connection);
    }

private:
    void run()
    {
        // The read wait is short so that a stop request is seen within 200 ms.
        while (! shouldExit && dbus_connection_read_write (connection, 200))
        {
            while (auto* message = dbus_connection_pop_message (connection))
            {
                dbus_bool_t sleeping = false;
                if (dbus_message_is_signal (message, "org.freedesktop.login1.Manager", "PrepareForSleep")
                    && dbus_message_get_args (message, nullptr, DBUS_TYPE_BOOLEAN, &sleeping, DBUS_TYPE_INVALID))
                {
                    const int code = sleeping ? querySuspend : resumeSuspend;
                    juce::MessageManager::callAsync ([code] { PowerEventRegistry::getInstance().deliver (code); });
                }
                dbus_message_unref (message);
            }
        }
        dbus_connection_close (connection);
    }

    DBusConnection* connection;
    std::atomic<bool> shouldExit { false };
    std::thread thread;
};
} // namespace

std::unique_ptr<PowerEventSource> startSystemPowerEvents()
{
    PowerEventRegistry::getInstance().designateReceiver();
    return LoginManagerSource::create();
}
} // namespace power
