// Placeholder until the headless driver lands.
namespace pomaria::host {
int headlessDriverVersion() { return 1; }
}  // namespace pomaria::host
