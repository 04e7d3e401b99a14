// Port changes on Windows: device-interface arrival and removal notices for
// COM ports (USB adapters, the VX40's own USB port), received by a
// message-only window on a thread of the watcher's own.
//
// Windows sends WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE to a window that has registered for the COM-port
// interface class; the watcher hands each one on as a call of onChange, and
// the caller lists the ports afresh.

#include "serial/PortWatcher.h"

#include "serial/PortDiscovery.h"

#include <windows.h>
#include <dbt.h>

#include <atomic>
#include <thread>

namespace vx40::serial
{

namespace
{
    const wchar_t* const windowClassName = L"VX40PortWatcher";

    // GUID_DEVINTERFACE_COMPORT (winioctl.h / ntddser.h): the interface class every
    // COM port's driver registers, on-board UARTs and USB adapters alike.
    constexpr GUID comPortInterface { 0x86e0d1e0, 0x8089, 0x11d0, { 0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73 } };

    class DeviceNotificationWatcher : public PortWatcher
    {
    public:
        explicit DeviceNotificationWatcher (std::function<void()> callback)
            : onChange (std::move (callback))
        {
            thread = std::thread ([this] { run(); });

            // The window exists (or failed) before the constructor returns.
            while (! started.load())
                std::this_thread::yield();
        }

        ~DeviceNotificationWatcher() override
        {
            if (window != nullptr)
                ::PostMessageW (window, WM_CLOSE, 0, 0);

            if (thread.joinable())
                thread.join();
        }

        int changeDescriptor() const override   { return -1; }
        bool takeChanges() override             { return false; }

        /** The window that receives the notices (tests post to it). */
        HWND noticeWindow() const   { return window; }

    private:
        void run()
        {
            WNDCLASSEXW windowClass {};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = &DeviceNotificationWatcher::windowProcedure;
            windowClass.hInstance = ::GetModuleHandleW (nullptr);
            windowClass.lpszClassName = windowClassName;
            ::RegisterClassExW (&windowClass);   // fails harmlessly when already registered

            window = ::CreateWindowExW (0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, nullptr);

            if (window != nullptr)
            {
                ::SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));

                DEV_BROADCAST_DEVICEINTERFACE_W filter {};
                filter.dbcc_size = sizeof filter;
                filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
                filter.dbcc_classguid = comPortInterface;
                notification = ::RegisterDeviceNotificationW (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            }

            started = true;

            if (window == nullptr)
                return;

            MSG message;
            while (::GetMessageW (&message, nullptr, 0, 0) > 0)
            {
                ::TranslateMessage (&message);
                ::DispatchMessageW (&message);
            }

            if (notification != nullptr)
                ::UnregisterDeviceNotification (notification);
        }

        static LRESULT CALLBACK windowProcedure (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            auto* self = reinterpret_cast<DeviceNotificationWatcher*> (::GetWindowLongPtrW (hwnd, GWLP_USERDATA));

            switch (message)
            {
                case WM_DEVICECHANGE:
                    if (self != nullptr && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE))
                        self->onChange();
                    return TRUE;

                case WM_CLOSE:
                    ::DestroyWindow (hwnd);
                    return 0;

                case WM_DESTROY:
                    ::PostQuitMessage (0);
                    return 0;

                default:
                    return ::DefWindowProcW (hwnd, message, wParam, lParam);
            }
        }

        std::function<void()> onChange;
        std::thread thread;
        std::atomic<bool> started { false };
        HWND window = nullptr;
        HDEVNOTIFY notification = nullptr;
    };
}

std::unique_ptr<PortWatcher> watchPorts (const std::string&, std::function<void()> onChange)
{
    // The tests' switch (VX40_PORTS_ONLY_UNDER): Windows has no port links to watch.
    if (portsOnlyUnder())
        return nullptr;

    auto watcher = std::make_unique<DeviceNotificationWatcher> (std::move (onChange));

    if (watcher->noticeWindow() == nullptr)
        return nullptr;

    return watcher;
}

} // namespace vx40::serial
