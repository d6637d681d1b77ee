// A 32 MiB download from the tests' loopback server through the internet
// client, polled once per simulated frame, beside the curl command fetching
// the same body in the same run (both into a file). Reports the longest single poll.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files/FileHandle.h"
#include "menu/InternetConnection.h"
#include "platform/Platform.h"

namespace {

// This is 33,554,432 bytes, and the one constant feeds the requested URL, the length check after
// each download and the throughput figures, so the three stay in step.
constexpr int kBytes = 32 << 20;

// The server, started once for the run and stopped at exit.
struct Server {
  std::string folder, script, url;
  // Stays 0 unless a port is read from ports.txt; both benchmarks take 0 to mean there is no
  // server and skip, and the destructor then sends no stop command.
  int port = 0;
  Server() {
    std::string temp;
    qlp::GetTempFolder(&temp);
    folder = temp + "ql-download-bench";
    script = std::string(QL_SOURCE_DIR) + "/tests/netloop/loopback_server.py";
    const std::string start = "python3 '" + script + "' start --dir '" + folder + "' --lifetime 600";
    if (std::system(start.c_str()) != 0) return;
    std::ifstream in(folder + "/ports.txt");
    in >> port;
    url = "http://127.0.0.1:" + std::to_string(port) + "/sized/" + std::to_string(kBytes);
  }
  ~Server() {
    const std::string stop = "python3 '" + script + "' stop --dir '" + folder + "'";
    if (port) std::system(stop.c_str());
  }
};

Server& GetServer() {
  // Built on the first call and shared by both benchmarks, so a run whose filter picks neither
  // starts no server.
  static Server server;
  return server;
}

void Ours_Download32MiB(benchmark::State& state) {
  Server& server = GetServer();
  if (!server.port) {
    state.SkipWithError("loopback server did not start");
    return;
  }
  ql::CInternetConnection* client = ql::GetInternetConnection();
  double longest = 0;
  long frames = 0, over1ms = 0;
  for (auto _ : state) {
    // The client gets this object's address, so it has to outlive the polling loop below.
    ql::CFileHandle output;  // a file, as downloads are (truncated each time)
    if (!output.Open((server.folder + "/download.bin").c_str(), 0x23)) {
      state.SkipWithError("cannot create the output file");
      return;
    }
    if (!client->TryBeginDownload(server.url.c_str(), &output)) {
      state.SkipWithError("start refused");
      return;
    }
    // Polls back to back without sleeping. The clock brackets only IsTransferDone, and the last
    // poll, the one that reports the end, is measured and counted too.
    for (;;) {
      const auto before = std::chrono::steady_clock::now();
      const bool done = client->IsTransferDone();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
      longest = std::max(longest, ms);
      over1ms += ms > 1.0;
      ++frames;
      if (done) break;
    }
    if (!client->DidTransferSucceed() || output.GetLength() != static_cast<uint32_t>(kBytes)) {
      state.SkipWithError("download failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
  // A maximum over all iterations, whereas the two counters below are averages per iteration.
  state.counters["longest_poll_ms"] = longest;
  state.counters["polls_over_1ms"] = benchmark::Counter(double(over1ms), benchmark::Counter::kAvgIterations);
  state.counters["polls"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Ours_Download32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void CurlCommand_Download32MiB(benchmark::State& state) {
  Server& server = GetServer();
  if (!server.port) {
    state.SkipWithError("loopback server did not start");
    return;
  }
  // The quotes around the asterisk keep the shell from expanding it, so curl bypasses any
  // configured proxy for every host.
  const std::string command = "curl -s --noproxy '*' -o '" + server.folder + "/curl.bin' '" + server.url + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(state.iterations() * int64_t(kBytes));
}
// curl runs in a child process whose work is missing from this process's CPU time, so wall-clock
// time is what makes the two results comparable.
BENCHMARK(CurlCommand_Download32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
