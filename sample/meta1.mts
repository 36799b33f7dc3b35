title.lws
hall.lws
spinner.lws
monitor.lws
