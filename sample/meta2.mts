tunnel.lws
letters.lws
