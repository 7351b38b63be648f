// bmssim: a simulated BMS board on a pseudo-terminal, or behind a TCP
// listener as a serial-to-Ethernet converter (--tcp PORT, --listen
// HOST:PORT). Prints the port text to use (the pty path, or
// tcp://HOST:PORT), then answers until stopped (SIGINT or SIGTERM).
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "core/comm/port_address.h"
#include "build_version.h"
#include "sim/pty_simulator.h"
#include "sim/tcp_simulator.h"

namespace {
// Written only by the signal handler and read by the main loop. volatile sig_atomic_t makes that
// single write and read well-defined across a signal.
volatile std::sig_atomic_t g_stop = 0;
// Installed for both SIGINT and SIGTERM. It only raises the flag, so the loop ends normally and
// Stop still runs.
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  mt::sim::SimOptions o;
  std::string link;
  int tcpPort = -1;
  std::string listen;
  // Kept as text because "none" is a choice next to the numbers. After parsing it becomes
  // o.parameters.afe, with "none" stored as -1.
  std::string afe = "1";
  // Narrowed to uint8_t after parsing; the 0..15 range check makes that narrowing exact.
  int address = 0;
  CLI::App app{"bmssim: simulated BMS board on a pseudo-terminal or a TCP port"};
  app.name("bmssim");
  app.set_version_flag("--version", mt::build::VersionLine("bmssim"), "show the version and the commit it was built from");
  app.add_option("--link", link, "make this path a symlink to the board's port");
  auto* tcp = app.add_option("--tcp", tcpPort, "listen on 127.0.0.1:PORT as a serial-to-Ethernet converter (0: any free port)")
                  ->check(CLI::Range(0, 65535));
  // excludes(tcp) makes CLI11 refuse a command line that gives both --listen and --tcp, so the
  // branch below sees at most one of them.
  app.add_option("--listen", listen, "listen on HOST:PORT instead ([::1]:PORT for IPv6)")->excludes(tcp);
  app.add_option("--address", address, "device address of the board")->check(CLI::Range(0, 15));
  app.add_option("--bus", o.bus, "simulate a bank of N packs at addresses 0..N-1, each a little different")
      ->check(CLI::Range(0, 16));
  // expected(1) together with take_all lets the option be repeated, each use adding one address to
  // the list.
  app.add_option("--silent-address", o.silentAddresses, "the board at this address never answers (repeatable)")
      ->check(CLI::Range(0, 15))
      ->expected(1)
      ->take_all();
  app.add_option("--baud", o.baud, "pace bytes at this baud rate (0: no pacing)");
  app.add_option("--seed", o.seed, "seed of the live values");
  app.add_option("--parallel-mask", o.parallelMask, "packs present in parallel mode (bit p = pack p + 1)");
  app.add_option("--drop-every", o.faults.dropEveryN, "no reply to every Nth request");
  app.add_option("--corrupt-every", o.faults.corruptEveryN, "a wrong checksum in every Nth reply");
  app.add_option("--error-reg", o.faults.errorRegister, "answer this register with the error status");
  app.add_option("--silent-reg", o.faults.silentRegister, "never answer requests for this register");
  app.add_option("--delay-ms", o.faults.delayMs, "start every reply this late");
  app.add_flag("--split", o.faults.split, "send every reply in two parts");
  app.add_flag("--garbage", o.faults.garbage, "junk bytes before every reply");
  app.add_option("--hangup-after", o.faults.hangupAfter, "close the line after N replies");
  app.add_option("--fault-target", o.faults.target,
                 "line faults only on replies to this register (256: the other framings; -1: every reply)")
      ->check(CLI::Range(-1, 256));
  app.add_option("--fault-times", o.faults.times, "each fault strikes only its first N replies (0: all)");
  app.add_flag("--hangup-at-target", o.faults.hangupAtTarget, "close the line when the first targeted reply is due");
  app.add_option("--afe", afe, "front-end chip type in register 0x00: 0, 1 or none")
      ->check(CLI::IsMember({"0", "1", "none"}));
  app.add_option("--chip", o.firmware.chip, "boot loader chip family 0..5")->check(CLI::Range(0, 5));
  app.add_option("--boot-baud", o.firmware.bootBaud, "boot loader line speed, paced like --baud (0: no pacing)");
  app.add_option("--image-out", o.firmware.imageOut, "write the image the boot loader received to this file");
  app.add_option("--reject-block", o.firmware.rejectBlock, "boot loader refuses this block");
  app.add_flag("--reject-always", o.firmware.rejectAlways, "refuse it every time, not only once");
  app.add_flag("--boot-silent-handshake", o.firmware.silentHandshake, "boot loader never answers the handshake");
  app.add_option("--boot-handshake-status", o.firmware.handshakeStatus, "status byte of the boot loader's handshake answer")
      ->check(CLI::Range(0, 255));
  app.add_option("--boot-half-reply-from", o.firmware.halfReplyFrom,
                 "from the Nth boot loader answer on (0 = the handshake) send only its first half");
  app.add_option("--boot-silent-after", o.firmware.silentAfterBlocks, "boot loader goes silent after N accepted blocks");
  app.add_option("--history", o.maintenance.historyRecords, "history records on the board");
  app.add_option("--modbus-address", o.modbus.address, "answer Modbus function 3 at this address")
      ->check(CLI::Range(1, 247));
  app.add_option("--modbus-fault", o.modbus.fault, "Modbus reply fault")
      ->check(CLI::IsMember({"", "silent", "short", "bad-crc", "count-250"}));
  app.add_flag("--hour-counter", o.maintenance.hourCounter, "register 0x06 reads answer the hour count, not the clock");
  app.add_flag("--history-silent-summary", o.maintenance.historySilentSummary, "never answer the history summary (0x07)");
  app.add_option("--history-fail-at", o.maintenance.historyFailAt, "history record index whose reads fail");
  app.add_option("--history-fail-replies", o.maintenance.historyFailReplies, "error replies given at that index");
  app.add_option("--history-renumber-at", o.maintenance.historyRenumberAt, "history record index sent with another number");
  app.add_option("--history-renumber-to", o.maintenance.historyRenumberTo, "the number it carries");
  // CLI11_PARSE returns from main on bad input and after --help or --version, so nothing below
  // runs in those cases.
  CLI11_PARSE(app, argc, argv);
  o.address = static_cast<uint8_t>(address);
  // std::stoi only ever sees "0" or "1" here, because IsMember has already refused anything else.
  o.parameters.afe = afe == "none" ? -1 : std::stoi(afe);

  std::unique_ptr<mt::sim::Simulator> sim;
  if (tcpPort >= 0 || !listen.empty()) {
    std::string host = "127.0.0.1";
    uint16_t port = static_cast<uint16_t>(tcpPort < 0 ? 0 : tcpPort);
    if (!listen.empty()) {
      mt::PortAddress where;
      if (mt::ParsePortText("tcp://" + listen, where) != mt::PortTextError::kNone) {
        std::fprintf(stderr, "bmssim: --listen takes HOST:PORT, e.g. 127.0.0.1:4001 or [::1]:4001\n");
        return 2;
      }
      host = where.host;
      port = where.port;
    }
    // Only a pty has a path that a symlink can point to, so --link is refused with either TCP
    // option. Exit code 2 marks a usage error, while 1 below marks a failure at run time.
    if (!link.empty()) {
      std::fprintf(stderr, "bmssim: --link makes a pty path; it does not go with --tcp or --listen\n");
      return 2;
    }
    sim = std::make_unique<mt::sim::TcpSimulator>(o, host, port);
  } else {
    sim = std::make_unique<mt::sim::PtySimulator>(o);
  }
  std::string error;
  if (!sim->Start(&error)) {
    std::fprintf(stderr, "bmssim: %s\n", error.c_str());
    return 1;
  }
  // The pty-only steps, the link and leaving on hang-up, are reached through this cast. For the
  // TCP simulator pty is null and both are skipped.
  auto* pty = dynamic_cast<mt::sim::PtySimulator*>(sim.get());
  if (pty && !link.empty() && !pty->MakeLink(link, &error)) {
    std::fprintf(stderr, "bmssim: cannot link %s: %s\n", link.c_str(), error.c_str());
    return 1;
  }
  // The port text is the only line written to stdout here. Flushing it at once lets a process
  // reading through a pipe see it while the simulator keeps running.
  std::printf("%s\n", sim->PortText().c_str());
  std::fflush(stdout);
  // The handlers are installed only after the port text is out. A signal that arrives earlier
  // still takes the default action.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A pty that hung up is gone; a converter that closed its connection
  // takes the next one.
  while (!g_stop && !(pty && sim->HungUp())) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Reached both after a signal and after a pty hang-up.
  sim->Stop();
  return 0;
}
