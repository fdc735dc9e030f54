#version 120
// Tone shading, fragment stage.
//
// The surface colour is the texture of unit 0 times the vertex colour, plus
// SurfaceColor. A light at LightPosition (the viewer) shades it from a cool
// tone (CoolColor, scaled by DiffuseCool) on faces turned away to a warm tone
// (WarmColor plus a warm white, scaled by 1 + DiffuseWarm) on faces turned
// towards it. The scene's lights add to that: OpenGL lights 0 to 2 are spot
// lights, given soft cones here, light 3 is an omni light. A vertex alpha
// below one makes the surface glass: an ordered dither drops a share of its
// fragments (blending is off, so this is how what lies behind shows through)
// and the rest get a cool fresnel sheen.

uniform vec3 LightPosition;
uniform float DiffuseWarm;
uniform float DiffuseCool;
uniform vec3 CoolColor;
uniform vec3 WarmColor;
uniform vec3 SurfaceColor;
uniform sampler2D surfaceTexture;

varying vec3 eyePosition;
varying vec3 eyeNormal;

// 2 × 2 ordered dither threshold of this pixel, in (0, 1).
float ditherThreshold()
{
    vec2 cell = mod(floor(gl_FragCoord.xy), 2.0);
    float rank = 2.0 * cell.x + 3.0 * cell.y - 4.0 * cell.x * cell.y;
    return (rank + 0.5) / 4.0;
}

void main()
{
    float alpha = gl_Color.a;
    if (alpha < 0.999 && alpha < ditherThreshold())
        discard;

    vec3 n = normalize(eyeNormal);
    vec3 toViewer = normalize(-eyePosition);
    // Wire lines and back faces: shade the side that faces the viewer.
    if (dot(n, toViewer) < 0.0)
        n = -n;

    vec3 texel = texture2D(surfaceTexture, gl_TexCoord[0].st).rgb;
    vec3 surface = SurfaceColor + texel * gl_Color.rgb;

    vec3 toHead = normalize(LightPosition - eyePosition);
    float facing = dot(n, toHead) * 0.5 + 0.5;
    vec3 cool = CoolColor * vec3(0.75, 0.95, 1.45) * DiffuseCool * surface;
    vec3 warm = (WarmColor + vec3(1.0, 0.9, 0.75)) * (1.0 + DiffuseWarm) * surface;
    vec3 colour = mix(cool, warm, facing * facing) * 0.6;

    for (int i = 0; i < 4; ++i) {
        vec3 toLight = gl_LightSource[i].position.xyz - eyePosition;
        vec3 l = normalize(toLight);
        float cone = 1.0;
        if (i < 3)
            cone = smoothstep(0.75, 0.95, dot(-l, normalize(gl_LightSource[i].spotDirection)));
        float diffuse = max(dot(n, l), 0.0);
        float specular = pow(max(dot(n, normalize(l + toViewer)), 0.0), 32.0);
        colour += gl_LightSource[i].diffuse.rgb * cone * (surface * diffuse * 0.6 + specular * 0.3);
    }

    float rim = pow(1.0 - max(dot(n, toViewer), 0.0), 3.0);
    colour += rim * 0.25 * vec3(0.55, 0.7, 1.0);
    if (alpha < 0.999)
        colour = mix(colour, colour * 0.7 + vec3(0.25, 0.45, 0.6) * (0.3 + rim), 1.0 - alpha);

    gl_FragColor = vec4(colour, alpha);
}
