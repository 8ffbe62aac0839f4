# The nine values the LV2 host checks set (sourced): each away from its
# default, on its parameter's step grid, Rate at 5 Hz as a user would try.
# VALUES holds "symbol=value" pairs in the ports' order; render_settings
# gives them as the render tool's --set arguments.
VALUES=(rate=5 depth=0.8 mix=0.5 skew=0.9 attackTau=0.002 releaseTau=0.1 feedback=0.4 stereoMode=1 bias=0.3)
render_settings() { local pair; for pair in "${VALUES[@]}"; do printf -- '--set\n%s\n' "$pair"; done; }
