// A program on the session bus as the idle watch's tests need one, through
// org.freedesktop.ScreenSaver:
//   screensaver_client inhibit N [PATH]  takes N inhibitions (at PATH, by default
//       /org/freedesktop/ScreenSaver), says "inhibited COOKIE..." and stays on the bus; each
//       SIGUSR1 lets the next one go through UnInhibit ("released COOKIE"); SIGTERM ends it
//       without, leaving the bus.
//   screensaver_client own              owns the name, as a desktop's own service, says
//       "owning", and stays until SIGTERM.
//   screensaver_client call METHOD [COOKIE]  one call and its answer on stdout ("true", "false",
//       a cookie, or nothing), the error's name and status 1 when it fails; it leaves the bus
//       at once, as dbus-send --print-reply does.
//   screensaver_client send METHOD      the call alone, leaving the bus before any answer, as
//       dbus-send without --print-reply does.
//   screensaver_client owner            the process id of the name's owner; status 1 if none.
//   screensaver_client listen           says "listening", then "active true" or "active false"
//       for each ActiveChanged, until SIGTERM.
#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "org.freedesktop.ScreenSaver";
constexpr char kPath[] = "/org/freedesktop/ScreenSaver";

volatile sig_atomic_t g_release = 0;
volatile sig_atomic_t g_ended = 0;

int Fail(const char* what, int result) {
  std::fprintf(stderr, "screensaver_client: %s: %s\n", what, std::strerror(-result));
  return 1;
}

// Calls METHOD with no argument or one cookie; prints the answer, or the error's name.
int Call(sd_bus* bus, const char* path, const std::string& method, const char* argument) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int result = 0;
  if (method == "Inhibit") {
    result = sd_bus_call_method(bus, kName, path, kName, "Inhibit", &error, &reply, "ss",
                                "screensaver_client", "a test");
  } else if (method == "UnInhibit") {
    const auto cookie = static_cast<std::uint32_t>(std::strtoul(argument, nullptr, 10));
    result = sd_bus_call_method(bus, kName, path, kName, "UnInhibit", &error, &reply, "u", cookie);
  } else {
    result = sd_bus_call_method(bus, kName, path, kName, method.c_str(), &error, &reply, "");
  }
  if (result < 0) {
    std::puts(error.name != nullptr ? error.name : "no answer");
    sd_bus_error_free(&error);
    return 1;
  }
  if (method == "GetActive") {
    int active = 0;
    sd_bus_message_read(reply, "b", &active);
    std::puts(active != 0 ? "true" : "false");
  } else if (method == "Inhibit") {
    std::uint32_t cookie = 0;
    sd_bus_message_read(reply, "u", &cookie);
    std::printf("%u\n", cookie);
  }
  sd_bus_message_unref(reply);
  return 0;
}

void Serve(sd_bus* bus) {
  while (sd_bus_process(bus, nullptr) > 0) {
  }
  // A signal between the check and the wait is seen at the next tenth of a second.
  if (g_ended == 0 && g_release == 0) sd_bus_wait(bus, 100'000);
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action{};
  action.sa_handler = [](int) { g_ended = 1; };
  sigaction(SIGTERM, &action, nullptr);
  action.sa_handler = [](int) { g_release = 1; };
  sigaction(SIGUSR1, &action, nullptr);
  const std::string mode = argc > 1 ? argv[1] : "";
  sd_bus* bus = nullptr;
  if (const int result = sd_bus_open_user(&bus); result < 0) return Fail("no session bus", result);

  if (mode == "call" && argc > 2) {
    const int status = Call(bus, kPath, argv[2], argc > 3 ? argv[3] : "0");
    sd_bus_flush_close_unref(bus);
    return status;
  }
  if (mode == "send" && argc > 2) {
    const char* types = argv[2] == std::string("Inhibit") ? "ss" : "";
    const int result = sd_bus_call_method_async(bus, nullptr, kName, kPath, kName, argv[2],
                                                nullptr, nullptr, types, "screensaver_client",
                                                "a test");
    sd_bus_flush_close_unref(bus);
    return result < 0 ? Fail("cannot send", result) : 0;
  }
  if (mode == "owner") {
    sd_bus_message* reply = nullptr;
    std::uint32_t pid = 0;
    const int result =
        sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID", nullptr, &reply,
                           "s", kName);
    if (result < 0 || sd_bus_message_read(reply, "u", &pid) < 0) return 1;
    std::printf("%u\n", pid);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return 0;
  }
  if (mode == "listen") {
    const auto told = [](sd_bus_message* message, void*, sd_bus_error*) {
      int active = 0;
      if (sd_bus_message_read(message, "b", &active) >= 0) {
        std::printf("active %s\n", active != 0 ? "true" : "false");
        std::fflush(stdout);
      }
      return 0;
    };
    // The match is in place once the bus has answered a call sent after it.
    if (const int result = sd_bus_match_signal(bus, nullptr, nullptr, kPath, kName,
                                               "ActiveChanged", told, nullptr);
        result < 0) {
      return Fail("cannot listen", result);
    }
    sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, "");
    std::puts("listening");
    std::fflush(stdout);
    while (g_ended == 0) Serve(bus);
    sd_bus_flush_close_unref(bus);
    return 0;
  }
  if (mode == "own") {
    if (const int result = sd_bus_request_name(bus, kName, 0); result < 0) {
      return Fail("cannot own the name", result);
    }
    std::puts("owning");
    std::fflush(stdout);
    while (g_ended == 0) Serve(bus);
    sd_bus_flush_close_unref(bus);
    return 0;
  }
  if (mode != "inhibit" || argc < 3) {
    std::fputs("usage: screensaver_client inhibit N [PATH] | own | owner | listen |"
               " call METHOD [COOKIE] | send METHOD\n",
               stderr);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  const char* path = argc > 3 ? argv[3] : kPath;
  std::vector<std::uint32_t> cookies;
  for (int i = 0; i < count; ++i) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t cookie = 0;
    if (sd_bus_call_method(bus, kName, path, kName, "Inhibit", &error, &reply, "ss",
                           "screensaver_client", "a test") < 0 ||
        sd_bus_message_read(reply, "u", &cookie) < 0) {
      std::fprintf(stderr, "screensaver_client: Inhibit failed: %s\n",
                   error.message != nullptr ? error.message : "no cookie");
      return 1;
    }
    sd_bus_message_unref(reply);
    cookies.push_back(cookie);
  }
  std::printf("inhibited");
  for (const std::uint32_t cookie : cookies) std::printf(" %u", cookie);
  std::puts("");
  std::fflush(stdout);
  std::size_t released = 0;
  while (g_ended == 0) {
    if (g_release != 0) {
      g_release = 0;
      if (released < cookies.size()) {
        sd_bus_call_method(bus, kName, path, kName, "UnInhibit", nullptr, nullptr, "u",
                           cookies[released]);
        std::printf("released %u\n", cookies[released++]);
        std::fflush(stdout);
      }
    }
    Serve(bus);
  }
  // Leaves the bus without letting go, as a player that ends or is killed does.
  sd_bus_close_unref(bus);
  return 0;
}
