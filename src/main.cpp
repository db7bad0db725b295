// The process entry of cirrodyne.
int main() { return 0; }
