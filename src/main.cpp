// veltrano: the signalling monitor. Placeholder until the Linux machine is assembled.
int main() { return 0; }
