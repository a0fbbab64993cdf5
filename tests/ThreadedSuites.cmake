# The test suites that run threads of the system's own (window managers' animation
# threads, a wall's 64 managers, decode, connect and player threads, simulators and the
# stand-in libraries' callback threads, hosts run as programs): the TSan tree builds the
# programs that hold them and runs these suites again. Every other suite runs once, in
# the ASan tree. A GL driver's or an audio library's own threads do not make a suite
# threaded: nothing of ours runs on them.
#
# One name per suite, without a parameterised suite's instantiation prefix. A program
# that holds one of these suites must be built THREADED, and a THREADED program must hold
# at least one (tests/support/DiscoverSuites.cmake stops the build otherwise).
set(VW_THREADED_SUITES
  # tests/render
  MotionTrackerThreadMode MotionTrackerThreadTest
  # tests/render_window
  LoadingTest ManagerThreadTest TextureTest
  # tests/engine: a wall (GLES_V2_CreateContext starts 64 animated managers), the draw
  # queue from other threads, local playback's threads, the connector manager's connect
  # thread and its connections
  DrawQueue LocalFileWallTest LocalPlayback RenderPassTest StitchedWindowTest WallChangesTest
  ViewParameterTest WallAnimationsTest WallContextTest WallInputTest WallLayoutTest
  WallMotionTest WallThread VideoFrameSinkTest WallFrameSlotsTest WallRedrawTest ShownPictureSizeTest
  WallPixelsTest ConnectionOpsTest ConnectThreadTest HungDevicesTest
  # tests/plugin
  DemoInstanceEngineTest DemoInstanceConnectionTest FailedConnects PageCommandEffectsTest PostedValuesTest
  # tests/media and tests/media_record
  AVFilePlayer FilePlayerTest MediaThreads PicturePool OpenalThreads RecordThreads
  # tests/Network
  ConnectManager2Test MediaBufferThreaded ThreadStart VXConnectTest
  # tests/Network_connectors
  ConnectManagerTest ConnectorChoiceTest DeviceSimTest FakeLibrariesTest VXP2PConnector2Test
  # tests/Network_decode
  DecodeBacklogTest DecodeCodecTest DecodeRecordTest DecodeThreadTest
  # tests/tutk
  Connector3Test IotcTest TutkOnlineTest TutkRecordTest TutkStreamTest
  # tests/host
  EventLoop VarTable WallhostTest
  # tests/devicesim
  ConfigJson MediaDiskCacheTest Program Simulator SimulatorFuzz TutkSessionTest
  # tests/lynkclient and tests/hlnet
  LynkHostileDeviceTest LynkTest HlnetFuzz HlnetStress HlnetTest HlnetVcon
  # tests/sdkprobe
  SdkprobeBatchTest SdkprobeTest
  # tests/e2e: every one of them runs a whole host, so only the suites whose subject is
  # the interplay of its threads run again: links that come, go, die and hang while
  # pictures, recordings and the page's commands cross them, and the plug-in's own
  # start, loss and end. The suites about what the page is shown or told (pictures,
  # layouts, input, commands, documents, timings) drive the same threads along the same
  # roads, and a host run under the thread checker costs several times a plain one.
  ConnectionCyclesTest ConnectionLifecycleTest HostileDevicesTest MainRoadTest PluginLifecycleTest
  RecordingKillTest UnansweredRequestsTest)
