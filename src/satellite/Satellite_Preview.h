// The satellite preview tiles of the globe, downloaded and polled every 20 seconds.
#pragma once

class Satellite_Preview {
 public:
  // Will reset the download state.
  void Init_Preview();
  // Will download the preview tiles when they are due and poll again 20 s later.
  void Update_Preview();
};
