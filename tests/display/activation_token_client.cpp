// A Wayland client that earns an activation token as a launcher does: it maps a window, clicks
// into it with a virtual pointer (so the compositor focuses it and hands it an input serial), asks
// for a token for that serial and prints it on one line. It then keeps its window, and so the
// focus, until its standard input closes. Exit status 1 with a reason when any step fails.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  xdg_wm_base* wm_base = nullptr;
  xdg_activation_v1* activation = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
  wl_pointer* pointer = nullptr;
  bool configured = false;
  std::uint32_t serial = 0;  // of the last button press on our window
  std::string token;
};

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "activation_token_client: %s\n", why);
  std::exit(1);
}

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
  auto* c = static_cast<Client*>(data);
  auto bind = [&](const wl_interface* type, std::uint32_t version) {
    return wl_registry_bind(registry, name, type, version);
  };
  if (!std::strcmp(interface, wl_compositor_interface.name))
    c->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    c->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  else if (!std::strcmp(interface, wl_seat_interface.name) && !c->seat)
    c->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
  else if (!std::strcmp(interface, xdg_wm_base_interface.name))
    c->wm_base = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 1));
  else if (!std::strcmp(interface, xdg_activation_v1_interface.name))
    c->activation = static_cast<xdg_activation_v1*>(bind(&xdg_activation_v1_interface, 1));
  else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    c->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBase = {OnPing};

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener kSurface = {OnSurfaceConfigure};

void OnToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void OnToplevelClose(void*, xdg_toplevel*) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener kToplevel = {OnToplevelConfigure, OnToplevelClose, nullptr, nullptr};

void OnEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void OnLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
void OnMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t,
              std::uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) static_cast<Client*>(data)->serial = serial;
}
void OnAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnFrame(void*, wl_pointer*) {}
void OnAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointer = {OnEnter, OnLeave,      OnMotion,   OnButton,       OnAxis,
                                      OnFrame, OnAxisSource, OnAxisStop, OnAxisDiscrete, nullptr};

void OnCapabilities(void* data, wl_seat* seat, std::uint32_t caps) {
  auto* c = static_cast<Client*>(data);
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !c->pointer) {
    c->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(c->pointer, &kPointer, c);
  }
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat = {OnCapabilities, OnSeatName};

void OnToken(void* data, xdg_activation_token_v1*, const char* token) {
  static_cast<Client*>(data)->token = token;
}
const xdg_activation_token_v1_listener kToken = {OnToken};

// A white buffer for the window: a compositor maps a surface only with content.
wl_buffer* WhiteBuffer(wl_shm* shm) {
  int size = kWidth * kHeight * 4;
  int fd = memfd_create("token-client", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) != 0) Fail("no shared memory");
  void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) Fail("no shared memory");
  std::memset(pixels, 0xff, size);
  munmap(pixels, size);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
  wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// Dispatches events until `done` holds; a compositor that stops answering ends the client.
template <typename Done>
void DispatchUntil(wl_display* display, Done done, const char* what) {
  for (int round = 0; !done(); ++round) {
    if (round > 200 || wl_display_roundtrip(display) < 0) Fail(what);
    if (!done()) usleep(10'000);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Where to click, in the layout's coordinates, and the layout's size.
  if (argc != 5) Fail("usage: activation_token_client x y layout-width layout-height");
  std::uint32_t x = std::stoul(argv[1]), y = std::stoul(argv[2]);
  std::uint32_t width = std::stoul(argv[3]), height = std::stoul(argv[4]);

  wl_display* display = wl_display_connect(nullptr);
  if (!display) Fail("no Wayland display");
  Client c;
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &c);
  wl_display_roundtrip(display);
  if (!c.compositor || !c.shm || !c.seat || !c.wm_base || !c.activation || !c.pointers)
    Fail("the compositor lacks a global the client needs");
  xdg_wm_base_add_listener(c.wm_base, &kWmBase, &c);
  wl_seat_add_listener(c.seat, &kSeat, &c);

  wl_surface* surface = wl_compositor_create_surface(c.compositor);
  xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(c.wm_base, surface);
  xdg_surface_add_listener(shell_surface, &kSurface, &c);
  xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
  xdg_toplevel_add_listener(toplevel, &kToplevel, &c);
  xdg_toplevel_set_title(toplevel, "token client");
  wl_surface_commit(surface);
  DispatchUntil(
      display, [&] { return c.configured; }, "the window was never configured");
  wl_surface_attach(surface, WhiteBuffer(c.shm), 0, 0);
  wl_surface_commit(surface);
  wl_display_roundtrip(display);

  // The virtual pointer gives the seat a pointer; the click lands on our window.
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointers, c.seat);
  DispatchUntil(
      display, [&] { return c.pointer != nullptr; }, "the seat has no pointer");
  for (int attempt = 0; attempt < 50 && !c.serial; ++attempt) {
    zwlr_virtual_pointer_v1_motion_absolute(pointer, 0, x, y, width, height);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, 0, kLeftButton, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, 0, kLeftButton, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!c.serial) usleep(20'000);
  }
  if (!c.serial) Fail("the click never reached the window");

  xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(c.activation);
  xdg_activation_token_v1_add_listener(token, &kToken, &c);
  xdg_activation_token_v1_set_serial(token, c.serial, c.seat);
  xdg_activation_token_v1_set_surface(token, surface);
  xdg_activation_token_v1_commit(token);
  DispatchUntil(
      display, [&] { return !c.token.empty(); }, "no token came");
  std::printf("%s\n", c.token.c_str());
  std::fflush(stdout);

  // Stay, answering the compositor, until told to go.
  pollfd fds[2] = {{0, POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
  for (;;) {
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) break;
    if (fds[0].revents) {
      char byte;
      if (read(0, &byte, 1) <= 0) break;
    }
    if (fds[1].revents && wl_display_dispatch(display) < 0) break;
  }
  wl_display_disconnect(display);
  return 0;
}
