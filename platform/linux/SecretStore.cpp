#include "platform/SecretStore.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace korvane::platform {

namespace {

const SecretSchema* PasswordSchema() {
    static const SecretSchema schema = {
        "korvane.IpMatchPassword",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* kSettingAttribute = "setting";
constexpr const char* kSettingValue = "ip-match";
constexpr const char* kLabel = "Korvane IP match password";
// How long a call that was cancelled at its deadline may take to come back before it is abandoned.
constexpr guint kCancelGraceMs = 2000;

bool SessionBusConfigured() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr && address[0] != '\0';
}

// One asynchronous libsecret call run to its end on a private main context, so that no caller's
// loop is involved and a deadline can cancel it. The state is shared with the callbacks: an
// abandoned call must not leave them writing into a dead stack frame.
struct Call {
    bool done = false;
    bool ok = false;
    std::optional<util::SecretText> value;
    GCancellable* cancellable = nullptr;
    std::function<void(GCancellable*, gpointer)> start;
    ~Call() {
        if (cancellable != nullptr) g_object_unref(cancellable);
    }
};

using CallHolder = std::shared_ptr<Call>;

struct ContextScope {
    GMainContext* context = g_main_context_new();
    ContextScope() { g_main_context_push_thread_default(context); }
    ~ContextScope() {
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
};

gboolean CancelOnTimeout(gpointer cancellable) {
    g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
    return G_SOURCE_REMOVE;
}

gboolean StopWaiting(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

// Takes back the holder that was handed to GLib as user data.
CallHolder Finish(gpointer data) {
    auto* holder = static_cast<CallHolder*>(data);
    CallHolder call = std::move(*holder);
    delete holder;
    call->done = true;
    return call;
}

// GLib ends the whole process when its shared session-bus connection closes, unless told not to;
// a keyring that goes away must not take the program with it.
void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    g_clear_error(&error);
    if (bus == nullptr) {
        Finish(data);
        return;
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    const CallHolder& call = *static_cast<CallHolder*>(data);
    call->start(call->cancellable, data);
}

CallHolder RunCall(std::chrono::milliseconds timeout, std::function<void(GCancellable*, gpointer)> start) {
    ContextScope scope;
    auto* holder = new CallHolder(std::make_shared<Call>());
    CallHolder call = *holder;
    call->cancellable = g_cancellable_new();
    call->start = std::move(start);
    g_bus_get(G_BUS_TYPE_SESSION, call->cancellable, OnSessionBus, holder);

    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, G_MAXUINT);
    GSource* deadline = g_timeout_source_new(static_cast<guint>(ms));
    g_source_set_callback(deadline, CancelOnTimeout, call->cancellable, nullptr);
    g_source_attach(deadline, scope.context);

    bool graceOver = false;
    GSource* grace = nullptr;
    while (!call->done && !graceOver) {
        g_main_context_iteration(scope.context, TRUE);
        if (grace == nullptr && !call->done && g_cancellable_is_cancelled(call->cancellable)) {
            grace = g_timeout_source_new(kCancelGraceMs);
            g_source_set_callback(grace, StopWaiting, &graceOver, nullptr);
            g_source_attach(grace, scope.context);
        }
    }
    g_source_destroy(deadline);
    g_source_unref(deadline);
    if (grace != nullptr) {
        g_source_destroy(grace);
        g_source_unref(grace);
    }
    if (!call->done) return std::make_shared<Call>();
    return call;
}

void OnStored(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    const gboolean ok = secret_password_store_finish(result, &error);
    g_clear_error(&error);
    Finish(data)->ok = ok != FALSE;
}

void OnCleared(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    secret_password_clear_finish(result, &error);
    // Nothing to remove is no error: the empty default holds either way.
    const bool ok = error == nullptr;
    g_clear_error(&error);
    Finish(data)->ok = ok;
}

void OnLookedUp(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_finish(result, &error);
    g_clear_error(&error);
    CallHolder call = Finish(data);
    if (value != nullptr) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        call->value = util::SecretText(std::string_view(bytes, length));
        call->ok = true;
        secret_value_unref(value);
    }
}

void OnServiceOpened(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_finish(result, &error);
    g_clear_error(&error);
    CallHolder call = Finish(data);
    if (service != nullptr) {
        call->ok = secret_service_get_session_algorithms(service) != nullptr;
        g_object_unref(service);
    }
}

}  // namespace

bool SecretServiceAvailable(std::chrono::milliseconds timeout) {
    if (!SessionBusConfigured()) return false;
    return RunCall(timeout,
                   [](GCancellable* cancellable, gpointer data) {
                       secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, OnServiceOpened, data);
                   })
        ->ok;
}

bool StoreSecret(std::string_view password, std::chrono::milliseconds timeout) {
    if (!SessionBusConfigured()) return false;
    if (password.empty()) {
        return RunCall(timeout,
                       [](GCancellable* cancellable, gpointer data) {
                           secret_password_clear(PasswordSchema(), cancellable, OnCleared, data,
                                                 kSettingAttribute, kSettingValue, nullptr);
                       })
            ->ok;
    }
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    const bool ok = RunCall(timeout, [value](GCancellable* cancellable, gpointer data) {
                        secret_password_store_binary(PasswordSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                     value, cancellable, OnStored, data, kSettingAttribute,
                                                     kSettingValue, nullptr);
                    })->ok;
    secret_value_unref(value);
    return ok;
}

std::optional<util::SecretText> LoadSecret(std::chrono::milliseconds timeout) {
    if (!SessionBusConfigured()) return std::nullopt;
    CallHolder call = RunCall(timeout, [](GCancellable* cancellable, gpointer data) {
        secret_password_lookup(PasswordSchema(), cancellable, OnLookedUp, data, kSettingAttribute,
                               kSettingValue, nullptr);
    });
    if (!call->ok || !call->value) return std::nullopt;
    return std::move(call->value);
}

}  // namespace korvane::platform
